/*
 * Turns one event into what the actions send: name and value pairs for a program, and a JSON body
 * or a plain title and text for a webhook. Each form is built from the event alone, with no state
 * kept between calls. The single-host fields come from the first host, while the lists cover the
 * others too. The environment and the plain text share one line format for a service, whereas the
 * JSON keeps its fields apart.
 */
#include "actions/ActionPayload.h"

#include <nlohmann/json.hpp>

namespace {

// The static stands in when the event has no hosts, so callers read empty strings instead of
// calling front() on an empty vector. Otherwise the reference points into the event and lives only
// as long as it does.
const ActionHost& firstHost(const ActionEvent& event) {
    static const ActionHost none;
    return event.hosts.empty() ? none : event.hosts.front();
}

nlohmann::json hostJson(const ActionHost& host) {
    return {{"host", host.hostname},
            {"address", host.address},
            {"group", host.group},
            {"description", host.description}};
}

nlohmann::json serviceJson(const ActionService& service) {
    return {{"host", service.host},      {"name", service.name},     {"protocol", service.protocol},
            {"port", service.port},      {"status", service.status}, {"latencyUs", service.latencyUs},
            {"details", service.details}};
}

std::string dump(const nlohmann::json& body) {
    // Replace, never throw, on a text that is not valid UTF-8 (a server's reason phrase).
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

namespace ActionPayload {

// Host "db", service "SSH", TCP, port 22 and status "Timeout" without details give "db / SSH (TCP
// 22): Timeout". Port 0, as for ICMP, leaves the number out: "(ICMP)".
std::string serviceLine(const ActionService& service) {
    std::string line = service.host + " / " + service.name + " (" + service.protocol;
    if (service.port > 0) {
        line += " " + std::to_string(service.port);
    }
    line += "): " + service.status;
    if (!service.details.empty()) {
        line += ", " + service.details;
    }
    return line;
}

std::vector<std::pair<std::string, std::string>> environment(const ActionEvent& event) {
    const ActionHost& host = firstHost(event);
    std::string hosts;
    for (const auto& h : event.hosts) {
        // The newline goes before an entry, and only once there is text, so the list never ends in
        // an empty line.
        hosts += (hosts.empty() ? "" : "\n") + h.hostname;
    }
    std::string services;
    for (const auto& s : event.services) {
        services += (services.empty() ? "" : "\n") + serviceLine(s);
    }
    return {{"VORNELSTEAD_EVENT", actionEventName(event.kind)},
            {"VORNELSTEAD_HOST", host.hostname},
            {"VORNELSTEAD_HOSTS", hosts},
            {"VORNELSTEAD_ADDRESS", host.address},
            {"VORNELSTEAD_GROUP", host.group},
            {"VORNELSTEAD_DESCRIPTION", host.description},
            {"VORNELSTEAD_SERVICES", services},
            {"VORNELSTEAD_STARTED", std::to_string(event.startedAt)},
            {"VORNELSTEAD_DURATION", std::to_string(event.durationSeconds)}};
}

std::string jsonBody(const ActionEvent& event) {
    const ActionHost& host = firstHost(event);
    nlohmann::json body = {{"event", actionEventName(event.kind)},
                           {"host", host.hostname},
                           {"address", host.address},
                           {"group", host.group},
                           {"description", host.description},
                           {"hosts", nlohmann::json::array()},
                           {"services", nlohmann::json::array()},
                           {"startedAt", event.startedAt},
                           {"durationSeconds", event.durationSeconds},
                           {"monitor", event.monitor}};
    // The bound applies to serialised bytes, which escaping makes longer than the raw strings, so
    // the size is taken from the dumped text.
    std::string text = dump(body);
    // Hosts, then services, as long as the body stays within its bound.
    for (const auto& h : event.hosts) {
        nlohmann::json entry = hostJson(h);
        // The extra 1 pays for the comma before the entry. With 65000 bytes so far, an entry of
        // 535 makes exactly 65536 and still fits; one of 536 ends the list.
        if (text.size() + dump(entry).size() + 1 > kMaxBody) {
            break;
        }
        body["hosts"].push_back(std::move(entry));
        text = dump(body);
    }
    for (const auto& s : event.services) {
        nlohmann::json entry = serviceJson(s);
        // Services share the room that the hosts left. This loop runs even if the hosts were cut
        // short, since a smaller entry may still fit.
        if (text.size() + dump(entry).size() + 1 > kMaxBody) {
            break;
        }
        body["services"].push_back(std::move(entry));
        text = dump(body);
    }
    return text;
}

std::string textTitle(const ActionEvent& event) {
    const ActionHost& host = firstHost(event);
    std::string who = host.hostname;
    // Three hosts with "db" first read "db and 2 more are not responding".
    if (event.hosts.size() > 1) {
        who += " and " + std::to_string(event.hosts.size() - 1) + " more";
    }
    switch (event.kind) {
    case ActionEventKind::Outage:
        return who + (event.hosts.size() > 1 ? " are not responding" : " is not responding");
    case ActionEventKind::Recovery:
        return who + (event.hosts.size() > 1 ? " are answering again" : " is answering again");
    case ActionEventKind::Warning:
        return who + ": warning";
    case ActionEventKind::Test:
        break;
    }
    return "Vornelstead: test of the actions";
}

std::string textBody(const ActionEvent& event) {
    std::string body;
    for (const auto& s : event.services) {
        std::string line = serviceLine(s) + "\n";
        // The line already includes its newline here. Stopping at the first one that does not fit
        // keeps the services an unbroken run from the start.
        if (body.size() + line.size() > kMaxBody) {
            break;
        }
        body += line;
    }
    if (event.kind == ActionEventKind::Recovery) {
        body += "Down for " + std::to_string(event.durationSeconds) + " s.\n";
    }
    if (!event.monitor.empty()) {
        body += "Seen from " + event.monitor + ".\n";
    }
    return body;
}

} // namespace ActionPayload
