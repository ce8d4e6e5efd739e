/*
 * Splits an http or https address into the parts needed to connect and to write a request, and
 * puts them back together for the Host header and for logs. parse does the checking and
 * normalising; resolve builds on it for redirects that name a host and otherwise replaces only the
 * target of a copy. Refusals come back as an empty optional, with a sentence in `why` if the
 * caller passed one.
 */
#include "actions/WebhookUrl.h"

#include <cctype>
#include <charconv>

namespace {

void say(std::string* why, const char* text) {
    if (why) {
        *why = text;
    }
}

bool hasSpaceOrControl(const std::string& text) {
    for (unsigned char c : text) {
        // The target is copied into the request line, where a space or line break would split it.
        // Reading bytes as unsigned keeps those from 0x80 up from looking negative and being
        // refused.
        if (c <= 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Accepts an empty host, which parse refuses afterwards.
bool validHostChars(const std::string& host) {
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<WebhookUrl> WebhookUrl::parse(const std::string& text, std::string* why) {
    if (text.empty() || text.size() > 2048) {
        say(why, "The address must be an http or https address of at most 2048 characters.");
        return std::nullopt;
    }
    if (hasSpaceOrControl(text)) {
        say(why, "The address must not hold spaces or control characters.");
        return std::nullopt;
    }
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        say(why, "The address must start with http:// or https://.");
        return std::nullopt;
    }
    WebhookUrl url;
    const std::string scheme = lower(text.substr(0, schemeEnd));
    if (scheme == "https") {
        url.https = true;
    } else if (scheme != "http") {
        say(why, "Only http and https addresses can be used.");
        return std::nullopt;
    }
    std::string rest = text.substr(schemeEnd + 3);
    // Cutting here first keeps an "@" or ":" in the path or query from being read as a user part
    // or port.
    const auto pathStart = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathStart);
    std::string target = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (const auto fragment = target.find('#'); fragment != std::string::npos) {
        // A fragment is meant for the client alone and is not sent in a request.
        target.erase(fragment);
    }
    if (target.empty() || target[0] == '?') {
        target.insert(0, "/");
    }
    url.target = target;
    // The last "@" separates, so "u:p@x@host" still has the host "host".
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        url.userinfo = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    std::string portText;
    // The brackets mark off an IPv6 host because its own colons could not be told from the one
    // before the port.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            say(why, "The address's IPv6 host lacks its closing bracket.");
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                say(why, "The address's host is malformed.");
                return std::nullopt;
            }
            portText = after.substr(1);
        }
        for (unsigned char c : url.host) {
            if (!std::isxdigit(c) && c != ':' && c != '.') {
                say(why, "The address's IPv6 host is malformed.");
                return std::nullopt;
            }
        }
    } else {
        const auto colon = authority.find(':');
        // Lowered so that send's comparison of hosts does not depend on case.
        url.host = lower(authority.substr(0, colon));
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
        if (!validHostChars(url.host)) {
            say(why, "The address's host is malformed.");
            return std::nullopt;
        }
    }
    if (url.host.empty() || url.host.size() > 253) {
        say(why, "The address has no host.");
        return std::nullopt;
    }
    url.port = url.https ? 443 : 80;
    // A bare colon, as in "host:", keeps the scheme's default.
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The end check refuses "80x", and the range check keeps 65536 from wrapping to 0 in the
        // cast below.
        if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
            say(why, "The address's port must be a number from 1 to 65535.");
            return std::nullopt;
        }
        url.port = static_cast<std::uint16_t>(port);
    }
    return url;
}

std::optional<WebhookUrl> WebhookUrl::resolve(const std::string& location, std::string* why) const {
    if (location.find("://") != std::string::npos) {
        return parse(location, why);
    }
    if (location.empty() || hasSpaceOrControl(location)) {
        say(why, "The redirect's target is malformed.");
        return std::nullopt;
    }
    // Tested before the single slash, because "//host/path" names another host and inherits only
    // the scheme.
    if (location.rfind("//", 0) == 0) {
        return parse(std::string(https ? "https:" : "http:") + location, why);
    }
    // The copy keeps host, port and userinfo, so a redirect within the same server still counts as
    // the configured host.
    WebhookUrl next = *this;
    if (location[0] == '/') {
        next.target = location;
    } else {
        // The query is cut off first, so that a slash in it is not taken for a folder: "c" against
        // "/a/b?x=/y" gives "/a/c".
        const auto query = target.find('?');
        const std::string path = target.substr(0, query);
        next.target = path.substr(0, path.rfind('/') + 1) + location;
    }
    if (const auto fragment = next.target.find('#'); fragment != std::string::npos) {
        next.target.erase(fragment);
    }
    return next;
}

std::string WebhookUrl::hostHeader() const {
    // Only an IPv6 host can hold a colon, as validHostChars refuses it in names. The brackets
    // parse removed are put back, giving "[::1]:8443", and a default port is omitted.
    const bool v6 = host.find(':') != std::string::npos;
    std::string value = v6 ? "[" + host + "]" : host;
    if (port != (https ? 443 : 80)) {
        value += ":" + std::to_string(port);
    }
    return value;
}

std::string WebhookUrl::redacted() const {
    return std::string(https ? "https://" : "http://") + hostHeader();
}
