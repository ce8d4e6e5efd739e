/*
 * Converts a host with its services and status overrides to and from JSON, and answers where and
 * with which expected status a service is probed. Reading goes through the plain members first,
 * then the services, then the overrides, and ends with a check of the whole record. The helpers
 * throw errors that lack the host's name; fromJson() catches them and adds it, so callers see one
 * error type that names the host. The two free functions at the end work on the finished record
 * and change nothing.
 */
#include "model/Target.h"

#include "model/FieldLimits.h"
#include "model/JsonFields.h"
#include "model/RecordError.h"

#include <limits>
#include <stdexcept>

nlohmann::json Target::toJson() const {
    nlohmann::json serviceArray = nlohmann::json::array();
    for (const Service& service : services) {
        serviceArray.push_back(service.toJson());
    }
    // Starts as an explicit object, so a host without overrides writes {} and not null. Entries
    // below 0 are written too and come back as they were.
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
    // Built before anything is parsed, because both handlers below need it even when the hostname
    // itself is what fails.
    const std::string label = recordLabel("Host", 0, JsonFields::nameOf(j, "hostname"));
    try {
        const JsonFields fields(j);
        // Members are assigned as they are read, so after a throw the object holds a mix of new
        // and old values. A caller that must keep the old record reads into a fresh object.
        hostname = fields.requiredText("hostname");
        if (hostname.empty()) {
            throw std::runtime_error("the hostname is empty.");
        }
        if (auto problem = textProblem("hostname", hostname, kMaxHostnameBytes)) {
            throw std::runtime_error(*problem);
        }
        ipAddress = fields.text("ipAddress", "");
        description = fields.text("description", "");
        group = fields.text("group", "");
        enabled = fields.flag("enabled", true);
        scanPeriod =
            static_cast<std::int32_t>(fields.integer("scanPeriod", 0, 0, kMaxHostPeriod, "scan period"));
        alarmModeOverride = static_cast<std::int32_t>(
            fields.integer("alarmModeOverride", -1, kMinAlarmMode, kMaxAlarmMode, "alarm mode"));
        // Files written before the choice existed follow the global setting.
        alarmOnOverride = static_cast<std::int32_t>(
            fields.integer("alarmOnOverride", -1, kMinAlarmOn, kMaxAlarmOn, "alarm-on choice"));
        noActions = fields.flag("noActions", false);
        readServices(j);
        readOverrides(j);
        // Comes last because it judges the record as a whole, with services and overrides already
        // in place.
        if (auto problem = targetProblem(*this)) {
            throw std::runtime_error(*problem);
        }
    } catch (const RecordError& e) {
        // A service's own error, named within the host.
        throw RecordError(label, e.part(), e.problem());
    } catch (const std::runtime_error& e) {
        throw RecordError(label, "", e.what());
    }
}

void Target::readServices(const nlohmann::json& j) {
    services.clear();
    const auto servicesIt = j.find("services");
    // A missing list, or a value that is no array, leaves the host without services and is not an
    // error.
    if (servicesIt == j.end() || !servicesIt->is_array()) {
        return;
    }
    for (std::size_t i = 0; i < servicesIt->size(); ++i) {
        const nlohmann::json& element = (*servicesIt)[i];
        Service service;
        try {
            service.fromJson(element);
        } catch (const RecordError& e) {
            // The host part stays empty here and is filled in by fromJson(). Positions count from
            // 1, so element 0 is reported as service 1.
            throw RecordError("", recordLabel("service", i + 1, JsonFields::nameOf(element, "name")),
                              e.problem());
        }
        services.push_back(std::move(service));
    }
}

void Target::readOverrides(const nlohmann::json& j) {
    httpProbeOverrides.clear();
    const auto overridesIt = j.find("httpProbeOverrides");
    // As with the services, a missing or mistyped member means no overrides, whereas a mistyped
    // entry inside the object throws.
    if (overridesIt == j.end() || !overridesIt->is_object()) {
        return;
    }
    for (const auto& [serviceName, value] : overridesIt->items()) {
        if (!value.is_object()) {
            throw std::runtime_error("the HTTP override of \"" + shownText(serviceName) +
                                     "\" must be an object, not " + JsonFields::typeName(value) + ".");
        }
        // Any value below 0 stands for no override, as stored files have it;
        // targetProblem() checks the others.
        httpProbeOverrides[serviceName] = -1;
        const auto status = value.find("expectedStatus");
        if (status == value.end()) {
            // The entry stays in the map with -1, which expectedStatusFor() treats like no entry.
            continue;
        }
        const std::optional<std::int64_t> whole = JsonFields::wholeNumber(*status);
        // Guards the cast below: without it 4294967496 would wrap to 200 and pass as a valid
        // status. The message gives the narrower HTTP range, which is what the user has to meet.
        if (!whole || *whole < std::numeric_limits<std::int32_t>::min() ||
            *whole > std::numeric_limits<std::int32_t>::max()) {
            throw std::runtime_error("the HTTP override of \"" + shownText(serviceName) +
                                     "\" expects status " + status->dump() +
                                     ", which is not a whole number from " + std::to_string(kMinHttpStatus) +
                                     " to " + std::to_string(kMaxHttpStatus) + ".");
        }
        httpProbeOverrides[serviceName] = static_cast<std::int32_t>(*whole);
    }
}

// Compares stored values, not their effect: services in another order, or an override of -1
// against no entry, make two hosts differ.
bool Target::operator==(const Target& other) const {
    return hostname == other.hostname && ipAddress == other.ipAddress && description == other.description &&
           group == other.group && services == other.services && enabled == other.enabled &&
           scanPeriod == other.scanPeriod && alarmModeOverride == other.alarmModeOverride &&
           alarmOnOverride == other.alarmOnOverride && noActions == other.noActions &&
           httpProbeOverrides == other.httpProbeOverrides;
}

std::int32_t expectedStatusFor(const Target& target, const Service& service) {
    const auto it = target.httpProbeOverrides.find(service.name);
    // Overrides are keyed by service name, so one applies only while its key equals the service's
    // name exactly.
    if (it != target.httpProbeOverrides.end() && it->second >= 0) {
        return it->second;
    }
    return service.httpExpectedStatus;
}

std::string probeHostFor(const Target& target, const Service& service) {
    const bool web = service.protocol == Protocol::HTTP || service.protocol == Protocol::HTTPS ||
                     (service.protocol == Protocol::TCP && service.tls);
    // The address check comes first, so a host without an address yields its hostname for every
    // protocol. A web probe of a host with an empty hostname falls through to the address.
    if (target.ipAddress.empty() || (web && !target.hostname.empty())) {
        return target.hostname;
    }
    return target.ipAddress;
}
