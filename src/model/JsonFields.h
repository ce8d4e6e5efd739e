#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Reads the members of the JSON object of one record. Each failure is thrown
// as a std::runtime_error whose text is the end of a sentence naming the
// member and what was wrong ("\"port\" must be a number, not a string."), for
// the record's reader to put its own name in front (RecordError).
class JsonFields {
public:
    // Throws when `object` is not a JSON object.
    explicit JsonFields(const nlohmann::json& object);

    // A text member that must be there.
    std::string requiredText(const char* key) const;
    // A text member, or `fallback` when it is absent.
    std::string text(const char* key, const std::string& fallback) const;
    bool flag(const char* key, bool fallback) const;
    // A whole number from `least` to `most`, or `fallback` when absent;
    // `what` names it in the message ("port 70000 is outside 1 to 65535.").
    std::int64_t integer(const char* key, std::int64_t fallback, std::int64_t least, std::int64_t most,
                         const char* what) const;
    // The whole number of a member that must be there.
    std::int64_t requiredInteger(const char* key, std::int64_t least, std::int64_t most,
                                 const char* what) const;

    // "a string", "a number", "an array", "an object", "true or false", "null".
    static std::string typeName(const nlohmann::json& value);
    // `value` as a whole number; nothing when it is a fraction, too large
    // for 64 bits or no number at all (booleans included).
    static std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);
    // The text of `value` when it is a string, else empty: the name a
    // record is called by in a message even when it is not readable.
    static std::string nameOf(const nlohmann::json& value, const char* key);

private:
    const nlohmann::json& object_;
};
