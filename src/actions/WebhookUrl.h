#pragma once

#include <cstdint>
#include <optional>
#include <string>

// An http or https address a webhook is sent to, taken apart.
struct WebhookUrl {
    bool https = false;
    std::string host; // a name or a numeric address (IPv6 without brackets)
    std::uint16_t port = 0;
    std::string target = "/"; // the path with its query, as the request line sends it
    std::string userinfo;     // "user:password" when the address carries one (sent as basic authentication)

    // Takes `text` apart; empty, with the reason in `why`, when it is not an absolute http or
    // https address with a host, or holds spaces or control characters.
    static std::optional<WebhookUrl> parse(const std::string& text, std::string* why = nullptr);
    // `location` (a redirect's target, absolute or relative to this address) as an address.
    std::optional<WebhookUrl> resolve(const std::string& location, std::string* why = nullptr) const;

    // The Host header's value.
    std::string hostHeader() const;
    // What may be written to a log: scheme, host and port only, since a path or query often
    // holds the receiver's secret token and the user part a password.
    std::string redacted() const;
};
