/*
 * Turns the bytes of a web probe's response into a result and builds the text of its request.
 * append counts what was read, feeds the body search if there is one and keeps the first line;
 * full and nextReadSize apply the same cap to tell the reader when to stop and how much to ask
 * for. classify then works from the kept line and the search's finding, so it can run on a
 * response that was cut short. The free functions prepare the request target and the Host header.
 */
#include "probe/WebResponse.h"

#include "probe/FailureReason.h"
#include "probe/SocketAddress.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace {

ProbeResult errorResult(std::string details = {}) {
    return ProbeResult{ProbeStatus::Error, -1, std::move(details)};
}

// A decimal integer with an optional sign and at least one digit at the start
// of `token`; what follows the digits is ignored. Empty when the token does not
// start that way or the value does not fit 32 bits.
std::optional<std::int32_t> leadingInteger(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i >= token.size() || !std::isdigit(static_cast<unsigned char>(token[i]))) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
        value = value * 10 + (token[i] - '0');
        // One past the maximum is let through, since -2147483648 has the digits 2147483648; the
        // sign is applied below and the range checked again. Stopping here also keeps a long run
        // of digits from overflowing `value`.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

WebResponse::WebResponse(const std::string& expectedText) {
    if (!expectedText.empty()) {
        search_.emplace(expectedText);
    }
}

bool WebResponse::full() const {
    if (search_) {
        // The head and the first 64 KB of the body, or less once found.
        return search_->settled() || received_ >= BodySearch::kMaxHead + BodySearch::kMaxBody;
    }
    return received_ >= kMaxRead;
}

void WebResponse::append(std::string_view bytes) {
    const std::size_t cap = search_ ? BodySearch::kMaxHead + BodySearch::kMaxBody : kMaxRead;
    // Cuts the bytes at the cap: with 65000 read of 65536, a chunk of 1000 gives 536. The inner
    // min keeps the unsigned subtraction from wrapping.
    bytes = bytes.substr(0, cap - std::min(cap, received_));
    received_ += bytes.size();
    // Comes before the early return below, because the body arrives after the first line has
    // ended.
    if (search_) {
        search_->feed(bytes);
    }
    if (firstLineEnded_) {
        return;
    }
    // Searching the new bytes is enough, as text_ holds no line feed until this one is found. A
    // line split across two reads is joined in text_.
    const std::size_t lineEnd = bytes.find('\n');
    firstLineEnded_ = lineEnd != std::string_view::npos;
    text_.append(bytes.substr(0, firstLineEnded_ ? lineEnd + 1 : bytes.size()));
}

std::size_t WebResponse::nextReadSize() const {
    const std::size_t cap = search_ ? BodySearch::kMaxHead + BodySearch::kMaxBody : kMaxRead;
    // Reaches 0 at the cap, where full() is true as well.
    return std::min(kReadChunk, cap - std::min(cap, received_));
}

ProbeResult WebResponse::classify(std::int64_t latencyUs, std::int32_t expectedStatus) const {
    std::string_view response = text_;
    if (response.empty()) {
        return errorResult("no HTTP answer");
    }
    std::size_t end = response.find("\r\n");
    if (end == std::string_view::npos) {
        end = response.find('\n');
    }
    // Also the outcome when the connection ended, or the cap was reached, in the middle of the
    // first line.
    if (end == std::string_view::npos) {
        return errorResult("no HTTP status line");
    }
    std::string_view statusLine = response.substr(0, end);
    std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) {
        return errorResult("no HTTP status code");
    }
    std::string_view token = statusLine.substr(space + 1);
    // For "HTTP/1.1 404 Not Found" the token starts as "404 Not Found", the phrase becomes "Not
    // Found" and the token is cut to "404". Without a phrase the token stays whole.
    const std::size_t phraseStart = token.find(' ');
    const std::string_view phrase =
        phraseStart == std::string_view::npos ? std::string_view() : token.substr(phraseStart + 1);
    token = token.substr(0, phraseStart);
    std::optional<std::int32_t> code = leadingInteger(token);
    if (!code) {
        return errorResult("no HTTP status code");
    }
    // Codes below 400 keep this value, so a 301 counts as available even when 200 was expected.
    ProbeStatus status = ProbeStatus::Available;
    if (*code == expectedStatus) {
        // A login page that answers 401, or a probe path that answers 404,
        // is up when it answers what the user said it would.
        status = ProbeStatus::Available;
    } else if (*code >= 500) {
        status = ProbeStatus::Error;
    } else if (*code >= 400) {
        status = ProbeStatus::Refused;
    }
    ProbeResult result{status, latencyUs, FailureReason::httpStatus(*code, phrase)};
    result.httpStatus = *code;
    // Stays false without an expected text, and for an unexpected 4xx or 5xx whatever its body
    // held.
    result.textMissing = status == ProbeStatus::Available && search_ && !search_->found();
    return result;
}

// Both strings go in unescaped, so a path must first satisfy isRequestTarget: a line break in it
// would end the request line early.
std::string webRequest(const std::string& host, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

bool isRequestTarget(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    return std::none_of(path.begin(), path.end(), [](char c) {
        // Without the cast, bytes from 0x80 up could be negative and count as control characters
        // where char is signed; here they pass.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::string webHost(const std::string& host, std::uint16_t port, std::uint16_t defaultPort) {
    const std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host);
    if (!literal || !literal->isIpv6()) {
        return host;
    }
    // The address without brackets or a scope ("%eth0"), which means
    // nothing to the server.
    std::string text = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    // "[fe80::1%eth0]" has lost its brackets by now and becomes "fe80::1"; with no '%', find
    // returns npos and the text stays whole. Port 8443 with default 443 then gives
    // "[fe80::1]:8443".
    text = text.substr(0, text.find('%'));
    std::string header = "[" + text + "]";
    if (port != defaultPort) {
        header += ":" + std::to_string(port);
    }
    return header;
}
