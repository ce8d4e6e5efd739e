/*
 * Decides whether an Authorization header value carries a known name with its password. allows()
 * decodes the Base64 text, splits it into name and password, and runs verify() when the SHA-256 of
 * the pair is not yet in checked_. Refusals are kept there as well as successes, and users_ does
 * not change after construction, so a kept outcome cannot go stale. The cache has no lock, so
 * calls to allows() on one object must not overlap.
 */
#include "metrics/BasicAuth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <utility>

namespace {

// Enough for every scraper there is; a client that tries many passwords
// only empties it.
constexpr std::size_t kCheckedLimit = 256;

// Gives an empty string for text it cannot decode, which allows() then refuses for want of a
// colon.
std::string decodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) {
        return {};
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as data.
    std::size_t length = static_cast<std::size_t>(n);
    // Eight characters ending in "==" decode to 6 bytes; the two that stand for the padding are
    // cut, leaving 4.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) {
        --length;
    }
    out.resize(length);
    return out;
}

} // namespace

BasicAuth::BasicAuth(std::map<std::string, std::string> users) : users_(std::move(users)) {}

bool BasicAuth::verify(const std::string& user, const std::string& password) const {
    const auto found = users_.find(user);
    if (found == users_.end()) {
        return false;
    }
    auto data = std::make_unique<crypt_data>(); // about 32 KB: not on the stack
    // The stored hash doubles as the setting: crypt_r takes method, cost and salt from it, so the
    // right password yields the same text. A failure gives null or a text starting with '*'.
    const char* hash = crypt_r(password.c_str(), found->second.c_str(), data.get());
    return hash != nullptr && hash[0] != '*' &&
           found->second.size() == std::char_traits<char>::length(hash) &&
           CRYPTO_memcmp(hash, found->second.data(), found->second.size()) == 0;
}

bool BasicAuth::allows(std::string_view authorization) {
    if (!required()) {
        return true;
    }
    constexpr std::string_view scheme = "Basic ";
    if (authorization.size() <= scheme.size() || authorization.substr(0, scheme.size()) != scheme) {
        return false;
    }
    const std::string credentials = decodeBase64(authorization.substr(scheme.size()));
    const std::size_t colon = credentials.find(':');
    // crypt_r reads a C string and would ignore whatever follows a zero byte in the password.
    if (colon == std::string::npos || credentials.find('\0') != std::string::npos) {
        return false;
    }
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size(), digest.data());
    if (const auto known = checked_.find(digest); known != checked_.end()) {
        return known->second;
    }
    const bool ok = verify(credentials.substr(0, colon), credentials.substr(colon + 1));
    if (checked_.size() >= kCheckedLimit) {
        checked_.clear();
    }
    checked_.emplace(digest, ok);
    return ok;
}
