/*
 * Gives checked, typed access to the members of one JSON object. A getter looks its key up, falls
 * back or throws when it is absent, and then insists on the right type. typeName words the type
 * errors, and wholeNumber holds the one rule for what counts as an integer. A member that is
 * present but null is not treated as absent: it fails the type check.
 */
#include "model/JsonFields.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

std::runtime_error fieldError(const std::string& text) {
    return std::runtime_error(text);
}

std::string quotedKey(const char* key) {
    return std::string("\"") + key + "\"";
}

} // namespace

// Keeps a reference and no copy, so the JSON value must outlive this reader.
JsonFields::JsonFields(const nlohmann::json& object) : object_(object) {
    if (!object_.is_object()) {
        throw fieldError("the record must be a JSON object, not " + typeName(object_) + ".");
    }
}

std::string JsonFields::typeName(const nlohmann::json& value) {
    if (value.is_string()) {
        return "a string";
    }
    if (value.is_number()) {
        return "a number";
    }
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_boolean()) {
        return "true or false";
    }
    return "null";
}

std::optional<std::int64_t> JsonFields::wholeNumber(const nlohmann::json& value) {
    // The library's is_number_integer is also true for unsigned values. They are left to the next
    // branch, where the upper bound is checked before the conversion.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // For example, 9223372036854775808 is one more than the signed type holds and gives
        // nothing.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Within ±2^53 every whole double converts exactly.
        constexpr double kExact = 9007199254740992.0;
        // 8080.0 is read as 8080, while 80.5 gives nothing. The bound also keeps the cast below
        // within the range of the integer type.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kExact) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::string JsonFields::nameOf(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) {
        return {};
    }
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string JsonFields::requiredText(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end()) {
        throw fieldError("the member " + quotedKey(key) + " is missing.");
    }
    // The key is known to exist here, so the empty fallback is never returned; text still checks
    // the type. An empty string in the file passes.
    return text(key, {});
}

std::string JsonFields::text(const char* key, const std::string& fallback) const {
    const auto it = object_.find(key);
    if (it == object_.end()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw fieldError(quotedKey(key) + " must be a string, not " + typeName(*it) + ".");
    }
    return it->get<std::string>();
}

bool JsonFields::flag(const char* key, bool fallback) const {
    const auto it = object_.find(key);
    if (it == object_.end()) {
        return fallback;
    }
    // The numbers 0 and 1 are refused, as no conversion to a boolean is made.
    if (!it->is_boolean()) {
        throw fieldError(quotedKey(key) + " must be true or false, not " + typeName(*it) + ".");
    }
    return it->get<bool>();
}

// The fallback is returned as given, without a range check, so a caller may pass a value outside
// the range to recognise an absent member.
std::int64_t JsonFields::integer(const char* key, std::int64_t fallback, std::int64_t least,
                                 std::int64_t most, const char* what) const {
    const auto it = object_.find(key);
    if (it == object_.end()) {
        return fallback;
    }
    if (!it->is_number()) {
        throw fieldError(quotedKey(key) + " must be a number, not " + typeName(*it) + ".");
    }
    const std::optional<std::int64_t> value = wholeNumber(*it);
    const std::string range = std::to_string(least) + " to " + std::to_string(most);
    if (!value) {
        // There is no integer to print in this case, so the JSON text of the value is shown, such
        // as 80.5.
        throw fieldError(std::string(what) + " " + it->dump() + " is not a whole number from " + range + ".");
    }
    if (*value < least || *value > most) {
        throw fieldError(std::string(what) + " " + std::to_string(*value) + " is outside " + range + ".");
    }
    return *value;
}

std::int64_t JsonFields::requiredInteger(const char* key, std::int64_t least, std::int64_t most,
                                         const char* what) const {
    if (object_.find(key) == object_.end()) {
        throw fieldError("the member " + quotedKey(key) + " is missing.");
    }
    // The fallback 0 is never used, since the member was found above.
    return integer(key, 0, least, most, what);
}
