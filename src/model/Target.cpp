#include "model/Target.h"

#include "app/Logger.h"

#include <stdexcept>

nlohmann::json Target::toJson() const {
    nlohmann::json serviceArray = nlohmann::json::array();
    for (const Service& service : services) {
        serviceArray.push_back(service.toJson());
    }
    nlohmann::json overrides = nlohmann::json::object();
    for (const auto& [serviceName, status] : httpProbeOverrides) {
        overrides[serviceName] = nlohmann::json{{"expectedStatus", status}};
    }
    nlohmann::json j{{"hostname", hostname},
                     {"ipAddress", ipAddress},
                     {"description", description},
                     {"group", group},
                     {"enabled", enabled},
                     {"scanPeriod", scanPeriod},
                     {"alarmModeOverride", alarmModeOverride},
                     {"alarmOnOverride", alarmOnOverride},
                     {"services", std::move(serviceArray)},
                     {"httpProbeOverrides", std::move(overrides)}};
    // Written only when set, so that the files of hosts without it stay as they were.
    if (noActions) {
        j["noActions"] = true;
    }
    return j;
}

void Target::fromJson(const nlohmann::json& j) {
    hostname = j.at("hostname").get<std::string>();
    if (hostname.empty()) {
        throw std::runtime_error("A target has an empty hostname.");
    }
    if (containsControlCharacter(hostname)) {
        throw std::runtime_error("Hostname '" + escapeControlCharacters(hostname) +
                                 "' contains a control character.");
    }
    ipAddress = j.value("ipAddress", "");
    description = j.value("description", "");
    group = j.value("group", "");
    enabled = j.value("enabled", true);
    scanPeriod = int32Value(j, "scanPeriod", 0);
    if (scanPeriod < 0) {
        throw std::runtime_error("Target '" + hostname + "' has negative scanPeriod.");
    }
    alarmModeOverride = int32Value(j, "alarmModeOverride", -1);
    // Files written before the choice existed follow the global setting.
    alarmOnOverride = int32Value(j, "alarmOnOverride", -1);
    noActions = j.value("noActions", false);

    services.clear();
    const auto servicesIt = j.find("services");
    if (servicesIt != j.end() && servicesIt->is_array()) {
        for (const nlohmann::json& element : *servicesIt) {
            Service service;
            service.fromJson(element);
            services.push_back(std::move(service));
        }
    }

    httpProbeOverrides.clear();
    const auto overridesIt = j.find("httpProbeOverrides");
    if (overridesIt != j.end() && overridesIt->is_object()) {
        for (const auto& [serviceName, value] : overridesIt->items()) {
            // value() on anything but an object raises the library's type error.
            httpProbeOverrides[serviceName] = int32Value(value, "expectedStatus", -1);
        }
    }
}

bool Target::operator==(const Target& other) const {
    return hostname == other.hostname && ipAddress == other.ipAddress && description == other.description &&
           group == other.group && services == other.services && enabled == other.enabled &&
           scanPeriod == other.scanPeriod && alarmModeOverride == other.alarmModeOverride &&
           alarmOnOverride == other.alarmOnOverride && noActions == other.noActions &&
           httpProbeOverrides == other.httpProbeOverrides;
}

std::int32_t expectedStatusFor(const Target& target, const Service& service) {
    const auto it = target.httpProbeOverrides.find(service.name);
    if (it != target.httpProbeOverrides.end() && it->second >= 0) {
        return it->second;
    }
    return service.httpExpectedStatus;
}

std::string probeHostFor(const Target& target, const Service& service) {
    const bool web = service.protocol == Protocol::HTTP || service.protocol == Protocol::HTTPS;
    if (target.ipAddress.empty() || (web && !target.hostname.empty())) {
        return target.hostname;
    }
    return target.ipAddress;
}
