/*
 * Gives each monitor test a temporary user: folders below one TempDir and the environment
 * variables that point the monitor at them. SetUp makes the folders a run needs, importTargets()
 * fills the database through the monitor itself, and run() or start() then launches it, either to
 * its end or left running. Paths and environment derive from the same `dir`, so a test can look at
 * the files its monitor uses.
 */
#pragma once

#include "model/ConfigurationFile.h"
#include "model/Target.h"
#include "program/monitor/MonitorProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

// A user's folders in a temporary folder, and the monitor run on them.
class MonitorFixture : public ::testing::Test {
protected:
    // Must stay in step with XDG_DATA_HOME in environment(), to which the program adds its own
    // folder name.
    std::filesystem::path dataDir() const { return dir.path() / "data" / "vornelstead"; }
    std::filesystem::path database() const { return dataDir() / "vornelstead.db"; }
    std::filesystem::path runtime() const { return dir.path() / "runtime"; }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", (dir.path() / "home").string()},
                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                {"XDG_DATA_HOME", (dir.path() / "data").string()},
                {"XDG_RUNTIME_DIR", runtime().string()}};
    }

    // The data folder is left out, since tests check whether the monitor makes it. The "out"
    // folder must exist before a start, because the child opens its output files there without
    // making folders.
    void SetUp() override {
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(dir.path() / "out");
    }

    MonitorRun run(const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return runMonitor(arguments, environment(), dir.path() / "out", limit);
    }
    std::unique_ptr<MonitorProcess> start(const std::vector<std::string>& arguments) const {
        return std::make_unique<MonitorProcess>(arguments, environment(), dir.path() / "out");
    }

    // Writes a configuration file of these targets and imports it into the
    // user's database with the monitor's own --import.
    void importTargets(const std::vector<Target>& targets, const std::string& name = "catalogue.json") const {
        const std::filesystem::path file = dir.path() / name;
        saveConfiguration(file.string(), {}, targets);
        const MonitorRun imported = run({"--import", file.string()});
        // A failed ASSERT returns from this helper only. The calling test is marked as failed but
        // goes on.
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
    }

    static Target target(const std::string& hostname, std::vector<Service> services,
                         const std::string& group = "") {
        Target t;
        t.hostname = hostname;
        t.group = group;
        t.services = std::move(services);
        return t;
    }

    TempDir dir;
};

} // namespace test
