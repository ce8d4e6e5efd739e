#include "model/ConfigurationFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const std::string kVersionError = "Unsupported or missing version field in configuration file.";

// The message of whatever the call throws; empty when it does not throw.
template <typename F> std::string messageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

Target makeTarget(const std::string& hostname) {
    Target t;
    t.hostname = hostname;
    t.ipAddress = "192.0.2.7";
    t.description = "Büro – Drucker";
    t.group = "Zürich";
    t.enabled = false;
    t.scanPeriod = 120;
    t.alarmModeOverride = 2;
    t.services = {Service("Ping", Protocol::ICMP, 0), Service("Web", Protocol::HTTPS, 8443, false, 204)};
    t.httpProbeOverrides = {{"Web", 301}};
    return t;
}

std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        entries.push_back(e.path().filename());
    }
    return entries;
}

} // namespace

TEST(ConfigurationParse, AcceptsTheseTexts) {
    const struct {
        const char* name;
        const char* text;
        std::vector<Service> services;
        std::vector<std::string> hostnames;
    } cases[] = {
        {"only the version", R"({"version": 1})", {}, {}},
        {"fractional version is truncated", R"({"version": 1.9})", {}, {}},
        {"boolean true reads as 1", R"({"version": true})", {}, {}},
        {"services given as an object are ignored",
         R"({"version": 1, "services": {"name": "SSH", "protocol": "TCP", "port": 22}})",
         {},
         {}},
        {"targets given as a string are ignored", R"({"version": 1, "targets": "x"})", {}, {}},
        {"unknown members are ignored", R"({"version": 1, "comment": [1, 2], "services": []})", {}, {}},
        {"records in file order, duplicates kept",
         R"({"targets": [{"hostname": "b"}, {"hostname": "a"}, {"hostname": "b"}], "version": 1,
             "services": [{"name": "HTTP", "protocol": "TCP", "port": 80},
                          {"name": "Web", "protocol": "TCP", "port": 80},
                          {"name": "Ping", "protocol": "ICMP", "port": 0, "isDefault": true}]})",
         {Service("HTTP", Protocol::TCP, 80), Service("Web", Protocol::TCP, 80),
          Service("Ping", Protocol::ICMP, 0, true)},
         {"b", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Configuration configuration = parseConfiguration(c.text);
        EXPECT_EQ(configuration.services, c.services);
        std::vector<std::string> hostnames;
        for (const Target& t : configuration.targets) {
            hostnames.push_back(t.hostname);
        }
        EXPECT_EQ(hostnames, c.hostnames);
    }
}

TEST(ConfigurationParse, RejectsTheseTextsWithTheirMessage) {
    const struct {
        const char* name;
        const char* text;
        std::string message; // exact, or the start of it when `prefix` is set
        bool prefix;
    } cases[] = {
        {"version as a string", R"({"version": "1"})",
         "[json.exception.type_error.302] type must be number, but is string", false},
        {"version as null", R"({"version": null})",
         "[json.exception.type_error.302] type must be number, but is null", false},
        {"version 2", R"({"version": 2})", kVersionError, false},
        {"version 0.5", R"({"version": 0.5})", kVersionError, false},
        {"version false", R"({"version": false})", kVersionError, false},
        {"huge version", R"({"version": 1e300})", kVersionError, false},
        {"version 2^32 + 1", R"({"version": 4294967297})", kVersionError, false},
        {"no version", R"({"services": []})", kVersionError, false},
        {"top-level array", R"([{"version": 1}])", kVersionError, false},
        {"top-level number", "1", kVersionError, false},
        {"syntax error", R"({"version": 1,})", "JSON parse error: [json.exception.parse_error.101]", true},
        {"text after the value", R"({"version": 1} x)", "JSON parse error: ", true},
        {"comment", "// c\n{\"version\": 1}", "JSON parse error: ", true},
        {"empty text", "", "JSON parse error: ", true},
        {"a service record error aborts the load",
         R"({"version": 1, "services": [{"name": "SSH", "protocol": "TCP", "port": 22},
                                        {"name": "", "protocol": "TCP", "port": 23}],
             "targets": [{"hostname": "a"}]})",
         "Service has an empty name.", false},
        {"a target's service error aborts the load",
         R"({"version": 1, "targets": [{"hostname": "a"},
             {"hostname": "b", "services": [{"name": "X", "protocol": "TCP", "port": 0}]}]})",
         "Service 'X' has invalid port 0.", false},
        {"a target error aborts the load", R"({"version": 1, "targets": [{"hostname": ""}]})",
         "A target has an empty hostname.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = messageOf([&] { parseConfiguration(c.text); });
        if (c.prefix) {
            EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(ConfigurationFile, EmptyExportIsTheExactText) {
    test::TempDir dir;
    const std::string path = dir.file("vornelstead_config.json").string();
    saveConfiguration(path, {}, {});
    EXPECT_EQ(test::readFile(path), "{\n  \"services\": [],\n  \"targets\": [],\n  \"version\": 1\n}");
}

TEST(ConfigurationFile, WritesSortedKeysTwoSpacesAndUnescapedUtf8) {
    test::TempDir dir;
    const std::string path = dir.file("c.json").string();
    Target t;
    t.hostname = "höst";
    t.services = {Service("SSH", Protocol::TCP, 22)};
    saveConfiguration(path, {Service("Ping", Protocol::ICMP, 0, true)}, {t});
    const std::string expected = R"({
  "services": [
    {
      "httpExpectedStatus": 200,
      "isDefault": true,
      "name": "Ping",
      "port": 0,
      "protocol": "ICMP"
    }
  ],
  "targets": [
    {
      "alarmModeOverride": -1,
      "alarmOnOverride": -1,
      "description": "",
      "enabled": true,
      "group": "",
      "hostname": "höst",
      "httpProbeOverrides": {},
      "ipAddress": "",
      "scanPeriod": 0,
      "services": [
        {
          "httpExpectedStatus": 200,
          "isDefault": false,
          "name": "SSH",
          "port": 22,
          "protocol": "TCP"
        }
      ]
    }
  ],
  "version": 1
})";
    EXPECT_EQ(test::readFile(path), expected);
}

TEST(ConfigurationFile, ExportThenImportGivesTheSameCatalogueAndTargets) {
    test::TempDir dir;
    const std::string path = dir.file("round.json").string();
    const std::vector<Service> services = {Service("Ping", Protocol::ICMP, 0, true),
                                           Service("DNS", Protocol::UDP, 53, true),
                                           Service("Intranet", Protocol::HTTP, 8080, false, 401)};
    const std::vector<Target> targets = {makeTarget("router"), makeTarget("nas"), makeTarget("router")};
    saveConfiguration(path, services, targets);
    const Configuration loaded = loadConfiguration(path);
    EXPECT_EQ(loaded.services, services);
    EXPECT_EQ(loaded.targets, targets);
    // Writing what was read gives the same text again.
    const std::string again = dir.file("again.json").string();
    saveConfiguration(again, loaded.services, loaded.targets);
    EXPECT_EQ(test::readFile(again), test::readFile(path));
}

TEST(ConfigurationFile, FileErrorsCarryThePath) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.json").string();
    EXPECT_EQ(messageOf([&] { loadConfiguration(missing); }), "Cannot open file: " + missing);
    const std::string folder = dir.path().string();
    EXPECT_EQ(messageOf([&] { loadConfiguration(folder); }), "Cannot open file: " + folder);

    const std::string noFolder = dir.file("absent/c.json").string();
    EXPECT_EQ(messageOf([&] { saveConfiguration(noFolder, {}, {}); }),
              "Cannot open file for writing: " + noFolder);
    EXPECT_EQ(messageOf([&] { saveConfiguration(folder, {}, {}); }),
              "Cannot open file for writing: " + folder);
}

TEST(ConfigurationFile, LoadReportsSyntaxErrorsOfTheFile) {
    test::TempDir dir;
    const auto path = dir.file("bad.json");
    test::writeFile(path, "{\"version\": 1");
    const std::string message = messageOf([&] { loadConfiguration(path.string()); });
    EXPECT_EQ(message.rfind("JSON parse error: ", 0), 0u) << message;
}

// An export that fails, before or while writing, leaves the earlier file as
// it was and no temporary file behind.
TEST(ConfigurationFile, FailedExportKeepsThePreviousFile) {
    test::TempDir dir;
    const auto path = dir.file("keep.json");
    const std::vector<Target> targets = {makeTarget("router")};
    saveConfiguration(path.string(), {}, targets);
    const std::string before = test::readFile(path);

    {
        SCOPED_TRACE("invalid UTF-8 in a text");
        Target broken = makeTarget("bad\xff");
        EXPECT_NE(messageOf([&] { saveConfiguration(path.string(), {}, {broken}); }), "");
        EXPECT_EQ(test::readFile(path), before);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::filesystem::path>{"keep.json"});
    }
    {
        SCOPED_TRACE("the disk refuses the text part-way (file size limit)");
        std::vector<Target> many(50, makeTarget("host"));
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string message = messageOf([&] { saveConfiguration(path.string(), {}, many); });
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(message, "Write error while saving: " + path.string());
        EXPECT_EQ(test::readFile(path), before);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::filesystem::path>{"keep.json"});
    }
}

// An export names the hosts of a network: it is the owner's alone, and a link
// planted at its path (pointing at a file of the user's, or nowhere) is
// replaced by the export instead of being written through.
TEST(ConfigurationFile, AnExportIsPrivateAndNeverWritesThroughALink) {
    test::TempDir dir;
    const mode_t oldMask = ::umask(022);
    const auto victim = dir.file("victim.txt");
    test::writeFile(victim, "keep me");
    const struct {
        const char* name;
        std::filesystem::path linkTarget; // empty: a plain file, 0644, is there
    } cases[] = {
        {"a link to a file", victim}, {"a link to nothing", dir.file("missing")}, {"an 0644 file", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file("export.json");
        std::filesystem::remove(path);
        if (c.linkTarget.empty()) {
            test::writeFile(path, "old");
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(c.linkTarget, path);
        }
        saveConfiguration(path.string(), {}, {});
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(test::readFile(path), "{\n  \"services\": [],\n  \"targets\": [],\n  \"version\": 1\n}");
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(test::readFile(victim), "keep me");
        EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    }
    ::umask(oldMask);
}

// The JSON library converts an out-of-range floating-point value to a 32-bit
// field with undefined behaviour; the records read such values as 0.
TEST(ConfigurationParse, HugeNumbersInRecordsReadAsZero) {
    const Configuration c = parseConfiguration(
        R"({"version": 1, "services": [{"name": "W", "protocol": "HTTP", "port": 80, "httpExpectedStatus": 1e300}],
            "targets": [{"hostname": "h", "scanPeriod": 3.5e19, "alarmModeOverride": -1e40,
                         "httpProbeOverrides": {"W": {"expectedStatus": 2e200}}}]})");
    ASSERT_EQ(c.services.size(), 1u);
    EXPECT_EQ(c.services[0].httpExpectedStatus, 0);
    ASSERT_EQ(c.targets.size(), 1u);
    EXPECT_EQ(c.targets[0].scanPeriod, 0);
    EXPECT_EQ(c.targets[0].alarmModeOverride, 0);
    EXPECT_EQ(c.targets[0].httpProbeOverrides.at("W"), 0);
}
