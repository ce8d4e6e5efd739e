#pragma once

#include "actions/ActionEvent.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What an event says to a program and to a webhook receiver. Every text from outside (host names,
// descriptions, a server's details) travels only as a value: an environment variable's or a JSON
// string's, never as part of a command line.
namespace ActionPayload {

// The largest body a webhook sends; services are left out from the end to stay within it.
inline constexpr std::size_t kMaxBody = std::size_t{64} * 1024;

// The variables a program is given: VORNELSTEAD_EVENT, _HOST, _HOSTS, _ADDRESS, _GROUP,
// _DESCRIPTION, _SERVICES (one failing service a line), _STARTED, _DURATION.
std::vector<std::pair<std::string, std::string>> environment(const ActionEvent& event);

// The webhook's JSON body: {"event", "host", "address", "group", "description", "hosts",
// "services", "startedAt", "durationSeconds", "monitor"}, at most kMaxBody bytes.
std::string jsonBody(const ActionEvent& event);

// The plain-text form for push services that take text: a title and a body.
std::string textTitle(const ActionEvent& event);
std::string textBody(const ActionEvent& event);

// One line of a service: "host / name (PROTOCOL port): Status, details".
std::string serviceLine(const ActionService& service);

} // namespace ActionPayload
