#pragma once

#include "model/Service.h"

#include <optional>
#include <string_view>
#include <vector>

// The catalogue's service of that name: the first with exactly this name,
// else the first whose name matches ignoring ASCII case.
std::optional<Service> serviceNamed(const std::vector<Service>& catalogue, std::string_view name);
// The catalogue's first ICMP service, which new hosts get when no service is
// chosen; "ICMP Ping" when the catalogue has none.
Service echoService(const std::vector<Service>& catalogue);
