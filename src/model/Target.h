#pragma once

#include "model/JsonSerializable.h"
#include "model/Service.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One monitored host with its own copies of the services attached to it.
class Target : public JsonSerializable {
public:
    std::string hostname; // never empty; the key of the host everywhere
    std::string ipAddress;
    std::string description;
    std::string group; // empty: no group
    std::vector<Service> services;
    bool enabled = true;
    std::int32_t scanPeriod = 0;         // below 1: the global scan period applies
    std::int32_t alarmModeOverride = -1; // -1: the global alarm mode
    std::int32_t alarmOnOverride =
        -1; // -1: the global alarm-on choice; 0 timeouts only, 1 any failure, 2 failures and warnings
    bool noActions = false; // the host's outages run no program and send no webhook
    // Service name to expected HTTP status; a value below 0 means no override.
    std::map<std::string, std::int32_t> httpProbeOverrides;

    nlohmann::json toJson() const override;
    // Throws RecordError naming the host, the service and the field
    // ("Host \"web1\", service 2 (\"Web\"): port 70000 is outside 1 to
    // 65535.") for a missing or mistyped member and for a value outside the
    // bounds of FieldLimits.h and TextCheck.h.
    void fromJson(const nlohmann::json& j) override;

    bool operator==(const Target& other) const;

private:
    void readServices(const nlohmann::json& j);
    void readOverrides(const nlohmann::json& j);
};

// Where `service` of `target` is probed: the target's address when it has
// one, otherwise its hostname. Web probes and TCP through TLS keep the
// hostname whenever there is one, since the server's certificate (and the
// Host header) name it.
std::string probeHostFor(const Target& target, const Service& service);

// The expected HTTP status of `service` on `target`: the target's override
// when it has one of 0 or more, otherwise the service's own.
std::int32_t expectedStatusFor(const Target& target, const Service& service);
