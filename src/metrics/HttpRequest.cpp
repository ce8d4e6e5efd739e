/*
 * Parses one HTTP/1.x request from the front of a buffer that may still be growing. parse() keeps
 * no state between calls: while the head or body is short it answers Incomplete, and the caller
 * repeats it once more bytes have been added. When the blank line is there, the request line and
 * then the header lines are checked, and the fields the endpoint uses are copied into the request.
 * `consumed` tells the caller how much to erase before parsing the next one.
 */
#include "metrics/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether a comma-separated header value holds `token` (any case).
bool holdsToken(std::string_view value, std::string_view token) {
    // Whole list items are compared, so "close" is found in "keep-alive, Close" but not in
    // "closed".
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (sameLetters(trim(value.substr(0, comma)), token)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

// "GET /metrics HTTP/1.1"
bool readRequestLine(std::string_view line, HttpRequest& request) {
    // The line is cut at its outermost spaces, so a line with more than two leaves one inside the
    // target and is refused below.
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) {
        return false;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!isToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
        hasControl(target)) {
        return false;
    }
    if (version == "HTTP/1.0") {
        request.http10 = true;
        request.keepAlive = false;
    } else if (version != "HTTP/1.1") {
        return false;
    }
    request.method = std::string(method);
    request.path = std::string(target.substr(0, target.find('?')));
    return true;
}

} // namespace

HttpRequest::Parse HttpRequest::parse(std::string_view buffer, std::size_t headLimit, HttpRequest& request) {
    // Empty lines before a request are allowed (RFC 9112, 2.2).
    std::size_t start = 0;
    while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n') {
        start += 2;
    }
    const std::size_t end = buffer.find("\r\n\r\n", start);
    if (end == std::string_view::npos) {
        return buffer.size() > headLimit ? Parse::TooLarge : Parse::Incomplete;
    }
    // `end` counts from the start of the buffer, so skipped empty lines use up the limit too. With
    // a limit of 100, a head whose closing four bytes begin at 97 is too large, since it needs
    // 101.
    if (end + 4 > headLimit) {
        return Parse::TooLarge;
    }
    request = HttpRequest{};
    std::string_view head = buffer.substr(start, end - start);
    const std::size_t lineEnd = head.find("\r\n");
    if (!readRequestLine(head.substr(0, lineEnd), request)) {
        return Parse::Bad;
    }
    std::size_t bodyLength = 0;
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!head.empty()) {
        const std::size_t next = head.find("\r\n");
        const std::string_view line = head.substr(0, next);
        head = next == std::string_view::npos ? std::string_view() : head.substr(next + 2);
        const std::size_t colon = line.find(':');
        // The name must be a bare token, which also refuses a space before the colon and
        // continuation lines that begin with a space.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)) || hasControl(line)) {
            return Parse::Bad;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        if (sameLetters(name, "Connection")) {
            if (holdsToken(value, "close")) {
                request.keepAlive = false;
            } else if (holdsToken(value, "keep-alive")) {
                request.keepAlive = true;
            }
        } else if (sameLetters(name, "Authorization")) {
            request.authorization = std::string(value);
        } else if (sameLetters(name, "Transfer-Encoding")) {
            // Chunks are not read here, so the end of such a body, and with it the start of the
            // next request, could not be told.
            return Parse::Bad;
        } else if (sameLetters(name, "Content-Length")) {
            // The whole value must be digits: "12x" stops early, and "-1" or a number too large
            // for size_t gives an error.
            const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), bodyLength);
            if (value.empty() || error != std::errc() || stop != value.data() + value.size()) {
                return Parse::Bad;
            }
        }
    }
    // Checked before the sums below, so a huge announced length cannot make them wrap round and
    // pass for a short body.
    if (bodyLength > headLimit) {
        return Parse::TooLarge;
    }
    if (buffer.size() < end + 4 + bodyLength) {
        return Parse::Incomplete;
    }
    request.consumed = end + 4 + bodyLength;
    return Parse::Complete;
}
