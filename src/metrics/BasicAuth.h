#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Checks the credentials of a request ("Authorization: Basic …") against the
// bcrypt hashes of a web configuration. A bcrypt check costs tens of
// milliseconds by design, so the outcome for each pair of name and password
// is kept (by its SHA-256, never the password itself): a scraper that sends
// the same credentials every few seconds costs one check, not one a scrape.
class BasicAuth {
public:
    explicit BasicAuth(std::map<std::string, std::string> users);

    bool required() const { return !users_.empty(); }
    // Whether `authorization` (the header's value) names a user of the
    // configuration with the right password.
    bool allows(std::string_view authorization);

private:
    using Digest = std::array<unsigned char, 32>;

    bool verify(const std::string& user, const std::string& password) const;

    std::map<std::string, std::string> users_;
    std::map<Digest, bool> checked_; // bounded: emptied when it grows past its limit
};
