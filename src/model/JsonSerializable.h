#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

// A record that reads and writes itself as a JSON object.
class JsonSerializable {
public:
    virtual nlohmann::json toJson() const = 0;
    // Overwrites the record from `j`; throws with a complete English message
    // when the object is not acceptable. Fields read before the failure keep
    // their new values, so callers read into a fresh record.
    virtual void fromJson(const nlohmann::json& j) = 0;
    virtual ~JsonSerializable() = default;

protected:
    JsonSerializable() = default;
    JsonSerializable(const JsonSerializable&) = default;
    JsonSerializable(JsonSerializable&&) = default;
    JsonSerializable& operator=(const JsonSerializable&) = default;
    JsonSerializable& operator=(JsonSerializable&&) = default;
};

// j.value(key, fallback) for a 32-bit integer, read the way the JSON library
// reads it (a fraction is dropped, a boolean is 0 or 1, a wider integer wraps),
// except that a floating-point value beyond the 64-bit range reads as 0: the
// library would convert it with undefined behaviour.
inline std::int32_t int32Value(const nlohmann::json& j, const char* key, std::int32_t fallback) {
    if (!j.is_object()) {
        return j.value(key, fallback); // the library's own error
    }
    const auto it = j.find(key);
    if (it == j.end()) {
        return fallback;
    }
    if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        constexpr double kLimit = 9.2e18;
        if (!std::isfinite(d) || d > kLimit || d < -kLimit) {
            return 0;
        }
        return static_cast<std::int32_t>(static_cast<std::int64_t>(d));
    }
    return it->get<std::int32_t>();
}
