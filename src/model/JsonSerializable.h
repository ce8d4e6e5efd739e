#pragma once

#include <nlohmann/json.hpp>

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
