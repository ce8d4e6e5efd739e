#pragma once

#include "model/MaintenanceWindow.h"
#include "model/Service.h"
#include "model/Target.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The content of a configuration file: the service catalogue and the targets,
// each in file order.
struct Configuration {
    std::vector<Service> services;
    std::vector<Target> targets;
    // The "maintenance" array: none in a file written before there were windows.
    std::vector<MaintenanceWindow> maintenance;
};

// Reads the export file at `path` (UTF-8). Throws std::runtime_error carrying
// a complete English message; a record that cannot be taken is a RecordError
// naming it by its position and name ("Host 3 (\"web1\"): ..."). On failure
// nothing of the file is returned.
Configuration loadConfiguration(const std::string& path);

// Writes the catalogue and the targets to `path`. The text goes to a
// temporary file beside it that replaces `path` only once it is complete, so
// a failed export leaves any earlier file untouched. Throws with a complete
// English message on failure.
void saveConfiguration(const std::string& path, const std::vector<Service>& services,
                       const std::vector<Target>& targets,
                       const std::vector<MaintenanceWindow>& maintenance = {});

// The file's text without the file: what loadConfiguration parses and what
// saveConfiguration writes. Same errors as the file operations, apart from
// opening and writing the file.
Configuration parseConfiguration(std::string_view text);
std::string serializeConfiguration(const std::vector<Service>& services, const std::vector<Target>& targets,
                                   const std::vector<MaintenanceWindow>& maintenance = {});
// A window as the configuration file and `--list --json` write it, and back (throws
// std::runtime_error naming what is wrong).
nlohmann::json maintenanceWindowToJson(const MaintenanceWindow& window);
MaintenanceWindow maintenanceWindowFromJson(const nlohmann::json& value);
