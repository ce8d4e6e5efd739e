/*
 * Checks how a configuration turns into JSON text and back, and what is refused on the way.
 * Parsing is tested on strings held in tables, while saving and loading go through files in a
 * temporary folder. Refusals arrive as exceptions, and most tests compare the whole message, so a
 * change of wording in the parser shows up here. The file tests also cover what surrounds the
 * text: a failed save keeps the earlier file, and a finished one is private and replaces a link.
 * Two of them change process-wide settings (umask, file size limit, signal handling) and put them
 * back before later tests run.
 */
#include "model/ConfigurationFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Used when the version is absent, when the top level is no object, and when a number or boolean
// does not come to 1. A string or null as version gets a message of its own.
const std::string kVersionError = "Unsupported or missing version field in configuration file.";

// The message of whatever the call throws; empty when it does not throw.
template <typename F> std::string messageOf(F&& f) {
    // Only exceptions derived from std::exception are caught; anything else reaches the test
    // framework. A test that expects a failure has to compare with a non-empty text, because ""
    // stands for a call that went through.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The values set here differ from the defaults that the exact-text test below spells out, so a
// field lost on the way through the file makes the round trip unequal instead of being hidden by
// its default.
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
    // The key is the name of the HTTPS service above, and 301 differs from that service's own 204,
    // so mixing up the two statuses would be noticed.
    t.httpProbeOverrides = {{"Web", 301}};
    return t;
}

// Gives bare file names, without the folder, so that a test can name what is left after a save.
// The iteration order is unspecified; a folder with more than one entry would need sorting before
// a comparison.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        entries.push_back(e.path().filename());
    }
    return entries;
}

} // namespace

TEST(ConfigurationParse, AcceptsTheseTexts) {
    // The version is cut to a whole number before it is compared: 1.9 becomes 1 and passes. A list
    // of the wrong JSON type counts as empty, whereas a bad record inside a proper list refuses
    // the file (see the next test). In the last case the version comes after the targets, so
    // member order does not matter, and two services on TCP port 80 stay separate entries.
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
        // Services are compared as whole objects and in order, targets only by hostname; the
        // round-trip tests compare complete targets.
        EXPECT_EQ(configuration.services, c.services);
        std::vector<std::string> hostnames;
        for (const Target& t : configuration.targets) {
            hostnames.push_back(t.hostname);
        }
        EXPECT_EQ(hostnames, c.hostnames);
    }
}

TEST(ConfigurationParse, RejectsTheseTextsWithTheirMessage) {
    // Several rows guard against silent conversion. 4294967297 is 2^32 + 1 and would become 1, a
    // valid version, if cut to 32 bits; port 70000 would become 4464 in 16 bits. The version 0.5
    // is cut to 0 and refused. Messages count records from 1 and add the name where there is one,
    // so the second host's first service reads "Host 2 ("b"), service 1 ("X")". One bad record
    // refuses the whole text, even when the records before it are good.
    const struct {
        const char* name;
        std::string text;
        std::string message; // exact, or the start of it when `prefix` is set
        bool prefix;
    } cases[] = {
        {"version as a string", R"({"version": "1"})",
         "The member \"version\" must be the number 1, not a string.", false},
        {"version as null", R"({"version": null})", "The member \"version\" must be the number 1, not null.",
         false},
        {"version 2", R"({"version": 2})", kVersionError, false},
        {"version 0.5", R"({"version": 0.5})", kVersionError, false},
        {"version false", R"({"version": false})", kVersionError, false},
        {"huge version", R"({"version": 1e300})", kVersionError, false},
        {"version 2^32 + 1", R"({"version": 4294967297})", kVersionError, false},
        {"no version", R"({"services": []})", kVersionError, false},
        {"top-level array", R"([{"version": 1}])", kVersionError, false},
        {"top-level number", "1", kVersionError, false},
        {"syntax error", R"({"version": 1,})", "JSON parse error: line 1, column 15: syntax error", true},
        {"text after the value", R"({"version": 1} x)", "JSON parse error: ", true},
        {"comment", "// c\n{\"version\": 1}", "JSON parse error: ", true},
        {"empty text", "", "JSON parse error: ", true},
        {"a service record error aborts the load",
         R"({"version": 1, "services": [{"name": "SSH", "protocol": "TCP", "port": 22},
                                        {"name": "", "protocol": "TCP", "port": 23}],
             "targets": [{"hostname": "a"}]})",
         "Service 2: the name is empty.", false},
        {"a target's service error aborts the load",
         R"({"version": 1, "targets": [{"hostname": "a"},
             {"hostname": "b", "services": [{"name": "X", "protocol": "TCP", "port": 0}]}]})",
         "Host 2 (\"b\"), service 1 (\"X\"): port 0 is outside 1 to 65535.", false},
        {"a host's own path with a space aborts the load",
         R"({"version": 1, "targets": [{"hostname": "web1", "services": [
             {"name": "Health", "protocol": "HTTPS", "port": 443, "httpPath": "/health check"}]}]})",
         "Host 1 (\"web1\"), service 1 (\"Health\"): the HTTP path \"/health check\" holds a space (write it "
         "as %20).",
         false},
        {"a catalogue path with a tab aborts the load",
         R"({"version": 1, "services": [{"name": "Health", "protocol": "HTTP", "port": 80,
             "httpPath": "/a\tb"}]})",
         "Service 1 (\"Health\"): the HTTP path holds a control character (U+0009).", false},
        {"a target error aborts the load", R"({"version": 1, "targets": [{"hostname": ""}]})",
         "Host 1: the hostname is empty.", false},
        {"a port beyond 16 bits is refused, never wrapped",
         R"({"version": 1, "services": [{"name": "SSH", "protocol": "TCP", "port": 22}],
             "targets": [{"hostname": "a"}, {"hostname": "b"},
             {"hostname": "x", "services": [{"name": "Web", "protocol": "TCP", "port": 70000}]}]})",
         "Host 3 (\"x\"), service 1 (\"Web\"): port 70000 is outside 1 to 65535.", false},
        {"a catalogue port of -1",
         R"({"version": 1, "services": [{"name": "Odd", "protocol": "UDP", "port": -1}]})",
         "Service 1 (\"Odd\"): port -1 is outside 1 to 65535.", false},
        {"a description of 1 MiB",
         R"({"version": 1, "targets": [{"hostname": "big", "description": ")" + std::string(1 << 20, 'x') +
             R"("}]})",
         "Host 1 (\"big\"): the description is 1048576 bytes long; at most 1024 are allowed.", false},
        {"an override of the text direction in a group",
         R"({"version": 1, "targets": [{"hostname": "a"}, {"hostname": "b", "group": "x\u202Ey"}]})",
         "Host 2 (\"b\"): the group holds a control character (U+202E).", false},
        {"a terminal title escape in a description",
         R"({"version": 1, "targets": [{"hostname": "t", "description": "\u001b]0;pwned\u0007"}]})",
         "Host 1 (\"t\"): the description holds a control character (U+001B).", false},
        {"a period of a year", R"({"version": 1, "targets": [{"hostname": "slow", "scanPeriod": 31536000}]})",
         "Host 1 (\"slow\"): scan period 31536000 is outside 0 to 86400.", false},
        {"a record that is no object", R"({"version": 1, "targets": [{"hostname": "a"}, 5]})",
         "Host 2: the record must be a JSON object, not a number.", false},
        {"a mistyped member names the host",
         R"({"version": 1, "targets": [{"hostname": "a", "enabled": 1}]})",
         "Host 1 (\"a\"): \"enabled\" must be true or false, not a number.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parsed configuration is dropped, since only the message matters. If a text were
        // accepted, the message would be "" and the comparison below would fail.
        const std::string message = messageOf([&] { parseConfiguration(c.text); });
        if (c.prefix) {
            // For syntax errors only the start is fixed, because the rest is the JSON library's
            // own wording. The column in the one detailed row counts from 1: in {"version": 1,}
            // the closing brace is character 15. A message shorter than the prefix is simply
            // compared as it is.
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
    // Empty lists are still written as members, there is no "maintenance" member without windows,
    // and the text ends at the brace with no newline.
    EXPECT_EQ(test::readFile(path), "{\n  \"services\": [],\n  \"targets\": [],\n  \"version\": 1\n}");
}

TEST(ConfigurationFile, WritesSortedKeysTwoSpacesAndUnescapedUtf8) {
    test::TempDir dir;
    const std::string path = dir.file("c.json").string();
    // Only the hostname and one service are set, so the other values in the expected text are the
    // defaults as they are written out.
    Target t;
    t.hostname = "höst";
    t.services = {Service("SSH", Protocol::TCP, 22)};
    saveConfiguration(path, {Service("Ping", Protocol::ICMP, 0, true)}, {t});
    // Fields at their default are written too, so the file shows each setting. The echo count
    // depends on the protocol: 3 for the ICMP service, 1 for the TCP one. A new field in a service
    // or target changes this text and has to be added at its alphabetical place.
    const std::string expected = R"({
  "services": [
    {
      "certificateWarnDays": 14,
      "echoCount": 3,
      "httpContains": "",
      "httpExpectedStatus": 200,
      "httpPath": "/",
      "isDefault": true,
      "name": "Ping",
      "port": 0,
      "protocol": "ICMP",
      "tls": false,
      "warnLatencyMs": 0,
      "warnLossPercent": 20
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
          "certificateWarnDays": 14,
          "echoCount": 1,
          "httpContains": "",
          "httpExpectedStatus": 200,
          "httpPath": "/",
          "isDefault": false,
          "name": "SSH",
          "port": 22,
          "protocol": "TCP",
          "tls": false,
          "warnLatencyMs": 0,
          "warnLossPercent": 20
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
    // Both default and non-default services appear, and the last one expects status 401 instead of
    // the usual 200.
    const std::vector<Service> services = {Service("Ping", Protocol::ICMP, 0, true),
                                           Service("DNS", Protocol::UDP, 53, true),
                                           Service("Intranet", Protocol::HTTP, 8080, false, 401)};
    // "router" appears twice on purpose: saving and loading must keep duplicates and their order,
    // not treat the hostname as a unique key.
    const std::vector<Target> targets = {makeTarget("router"), makeTarget("nas"), makeTarget("router")};
    saveConfiguration(path, services, targets);
    // The path is the only link between the two calls, so what is compared below has really been
    // through the file.
    const Configuration loaded = loadConfiguration(path);
    EXPECT_EQ(loaded.services, services);
    EXPECT_EQ(loaded.targets, targets);
    // Writing what was read gives the same text again.
    const std::string again = dir.file("again.json").string();
    saveConfiguration(again, loaded.services, loaded.targets);
    EXPECT_EQ(test::readFile(again), test::readFile(path));
}

TEST(ConfigurationFile, QualitySettingsRoundTripInTheCatalogueAndOnEachHost) {
    test::TempDir dir;
    const std::string path = dir.file("quality.json").string();
    // Each service changes the settings that suit its protocol, away from the defaults of 3
    // echoes, 20 % loss, no latency limit and 14 days.
    Service ping("Ping", Protocol::ICMP, 0, true);
    ping.echoCount = 10;
    ping.warnLossPercent = 40;
    ping.warnLatencyMs = 150;
    Service health("Health", Protocol::HTTPS, 8443);
    // The query and the escaped space have to come back unchanged. The parser refuses a literal
    // space in a path, but %20 must neither be refused nor decoded.
    health.httpPath = "/health?full=1&x=%20";
    // The quotes have to be escaped in the JSON and restored on reading.
    health.httpContains = "\"status\": \"ok\"";
    health.certificateWarnDays = 30;
    Service imaps("IMAPS", Protocol::TCP, 993);
    imaps.tls = true;
    // Zero is a value of its own here. Reading it as "not set" would bring back 14, and the
    // comparison below would fail.
    imaps.certificateWarnDays = 0;
    // The host's own copies differ from the catalogue's.
    Target host = makeTarget("mail");
    Service ownPing = ping;
    // One echo differs both from the catalogue's 10 and from the ICMP default of 3, so the host's
    // value can only have come from the host's own record.
    ownPing.echoCount = 1;
    ownPing.warnLossPercent = 0;
    Service ownHealth = health;
    ownHealth.httpPath = "/status";
    ownHealth.httpContains.clear();
    host.services = {ownPing, ownHealth, imaps};
    // makeTarget adds an override for "Web", a service this host does not have.
    host.httpProbeOverrides.clear();

    saveConfiguration(path, {ping, health, imaps}, {host});
    const Configuration loaded = loadConfiguration(path);
    EXPECT_EQ(loaded.services, (std::vector<Service>{ping, health, imaps}));
    // The lines below index the list, so the test has to stop here if the host is missing.
    ASSERT_EQ(loaded.targets.size(), 1U);
    EXPECT_EQ(loaded.targets[0], host);
    // These fields are also read one by one, so the check of the host's own values does not rest
    // on the comparison operator alone.
    EXPECT_EQ(loaded.targets[0].services[0].echoCount, 1);
    EXPECT_EQ(loaded.targets[0].services[1].httpPath, "/status");
    EXPECT_TRUE(loaded.targets[0].services[2].tls);
}

TEST(ConfigurationFile, AFileWithoutTheQualitySettingsReadsTheDefaults) {
    // The texts leave out the quality settings, as a file written before they existed would. The
    // "Web" entry does give a status, but it is the default.
    const Configuration c = parseConfiguration(R"({"version": 1,
        "services": [{"name": "Ping", "protocol": "ICMP", "port": 0, "isDefault": true},
                     {"name": "Web", "protocol": "HTTP", "port": 80, "httpExpectedStatus": 200}],
        "targets": [{"hostname": "a", "services": [{"name": "Ping", "protocol": "ICMP", "port": 0},
                                                   {"name": "SSH", "protocol": "TCP", "port": 22}]}]})");
    // The three sizes are asserted before the loop takes pointers into these lists.
    ASSERT_EQ(c.services.size(), 2U);
    ASSERT_EQ(c.targets.size(), 1U);
    ASSERT_EQ(c.targets[0].services.size(), 2U);
    for (const Service* s :
         {&c.services[0], &c.services[1], &c.targets[0].services[0], &c.targets[0].services[1]}) {
        SCOPED_TRACE(s->name);
        // The missing echo count is filled in by protocol, so the parser has to know the protocol
        // before it picks this default.
        EXPECT_EQ(s->echoCount, s->protocol == Protocol::ICMP ? 3 : 1);
        EXPECT_EQ(s->warnLatencyMs, 0);
        EXPECT_EQ(s->warnLossPercent, 20);
        EXPECT_EQ(s->certificateWarnDays, 14);
        EXPECT_FALSE(s->tls);
        EXPECT_EQ(s->httpPath, "/");
        EXPECT_EQ(s->httpContains, "");
    }
    // The same as a service made in the program.
    EXPECT_EQ(c.services[1], Service("Web", Protocol::HTTP, 80));
    EXPECT_EQ(c.targets[0].services[0], Service("Ping", Protocol::ICMP, 0));
}

TEST(ConfigurationFile, FileErrorsCarryThePath) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.json").string();
    EXPECT_EQ(messageOf([&] { loadConfiguration(missing); }), "Cannot open file: " + missing);
    // On Linux a folder can be opened for reading and fails only at the first read, so this case
    // needs more than a check that the open worked.
    const std::string folder = dir.path().string();
    EXPECT_EQ(messageOf([&] { loadConfiguration(folder); }), "Cannot open file: " + folder);

    // The parent folder is absent, and saving reports that instead of creating it.
    const std::string noFolder = dir.file("absent/c.json").string();
    EXPECT_EQ(messageOf([&] { saveConfiguration(noFolder, {}, {}); }),
              "Cannot open file for writing: " + noFolder);
    // A folder already stands at the target path. The message names the path the caller gave.
    EXPECT_EQ(messageOf([&] { saveConfiguration(folder, {}, {}); }),
              "Cannot open file for writing: " + folder);
}

TEST(ConfigurationFile, LoadReportsSyntaxErrorsOfTheFile) {
    test::TempDir dir;
    const auto path = dir.file("bad.json");
    // The closing brace is missing, so the text ends too early. The message starts the same way as
    // when the text is parsed directly.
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
    // A good export is in place first; both failures below are measured against these exact bytes.
    const std::string before = test::readFile(path);

    {
        SCOPED_TRACE("invalid UTF-8 in a text");
        // The byte 0xFF cannot occur in UTF-8, so the text cannot be turned into JSON. Any message
        // will do here, as long as the save fails.
        Target broken = makeTarget("bad\xff");
        EXPECT_NE(messageOf([&] { saveConfiguration(path.string(), {}, {broken}); }), "");
        EXPECT_EQ(test::readFile(path), before);
        // The folder may hold nothing but the old export; a leftover temporary file would show up
        // as a second entry.
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::filesystem::path>{"keep.json"});
    }
    {
        SCOPED_TRACE("the disk refuses the text part-way (file size limit)");
        // Fifty hosts make a text far longer than the 100 bytes allowed below, so the write has to
        // fail part-way.
        std::vector<Target> many(50, makeTarget("host"));
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead, and that is the path under test.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string message = messageOf([&] { saveConfiguration(path.string(), {}, many); });
        // The limit and the handler are restored before the checks, so that a failing check or the
        // framework's own output is not cut off by the 100-byte limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        // The error names the export's path, which is the one the user knows, and not a temporary
        // file.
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
    // With a mask of 022 a file created in the ordinary way would be readable by others. The 0600
    // checked below therefore has to come from the save itself and not from the environment.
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
        // Clears the export of the previous round. Removing a link deletes the link and not the
        // file it points to, so the victim file survives; a missing path is no error.
        std::filesystem::remove(path);
        if (c.linkTarget.empty()) {
            test::writeFile(path, "old");
            // Sets the mode explicitly so that this case begins with a file others can read, which
            // the save must not carry over to the new one.
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(c.linkTarget, path);
        }
        saveConfiguration(path.string(), {}, {});
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(test::readFile(path), "{\n  \"services\": [],\n  \"targets\": [],\n  \"version\": 1\n}");
        struct stat st {};
        // lstat describes the entry itself; stat would follow a link and report the mode of the
        // file behind it.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Checked in each round: writing through the first link would change this file, and
        // writing through the second would create "missing".
        EXPECT_EQ(test::readFile(victim), "keep me");
        EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    }
    ::umask(oldMask);
}

// The JSON library converts an out-of-range floating-point value to a 32-bit
// field with undefined behaviour; the records read such values as 0.
TEST(ConfigurationParse, HugeNumbersInRecordsAreRefusedNamingTheField) {
    // The exponent makes these numbers floating-point in JSON. Their message says "is not a whole
    // number from ... to ...", while an integer such as 31536000 in the earlier table "is outside"
    // the range. The value is quoted in short form, so 3.5e19 appears as 3.5e+19, and the override
    // names its service as well as the host.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"version": 1, "services": [{"name": "W", "protocol": "HTTP", "port": 80, "httpExpectedStatus": 1e300}]})",
         "Service 1 (\"W\"): expected HTTP status 1e+300 is not a whole number from 100 to 599."},
        {R"({"version": 1, "targets": [{"hostname": "h", "scanPeriod": 3.5e19}]})",
         "Host 1 (\"h\"): scan period 3.5e+19 is not a whole number from 0 to 86400."},
        {R"({"version": 1, "targets": [{"hostname": "h", "alarmModeOverride": -1e40}]})",
         "Host 1 (\"h\"): alarm mode -1e+40 is not a whole number from -1 to 2."},
        {R"({"version": 1, "targets": [{"hostname": "h", "httpProbeOverrides": {"W": {"expectedStatus": 2e200}}}]})",
         "Host 1 (\"h\"): the HTTP override of \"W\" expects status 2e+200, which is not a whole number from "
         "100 to 599."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(messageOf([&] { parseConfiguration(c.text); }), c.message);
    }
}

namespace {

// The "maintenance" array: written when there are windows, read back the same, none in an older
// file, and a window that cannot be used refuses the file with its number and the reason.
TEST(ConfigurationFileMaintenance, WindowsRoundTripAndOlderFilesHaveNone) {
    // The windows below name this host and its group. Parsing checks such names against the
    // targets in the same text, so the target has to be serialized along with them.
    Target db;
    db.hostname = "db1";
    db.group = "Data";
    MaintenanceWindow weekly;
    weekly.name = "Patch night";
    weekly.hosts = {"db1"};
    weekly.groups = {"Data"};
    weekly.start = "2027-01-05 22:00";
    weekly.durationSeconds = 7200;
    weekly.repeat = MaintenanceRepeat::Weekly;
    // Bit 0 is Sunday, so bits 2 and 4 are set here and appear as "tue" and "thu" in the text.
    weekly.weekdays = 0b0010100; // Tuesday and Thursday
    weekly.comment = "kernel updates";
    // Starts as a copy of the weekly window. The name has to change because a second window with
    // the same name is refused, and the weekday bits are cleared because this one repeats by day
    // of the month.
    MaintenanceWindow monthly = weekly;
    monthly.name = "Backup";
    monthly.repeat = MaintenanceRepeat::Monthly;
    monthly.weekdays = 0;
    monthly.monthDay = 31;

    const std::string text = serializeConfiguration({}, {db}, {weekly, monthly});
    // Days are written as short names, not as the bit mask, which keeps the file readable. The
    // search text includes the indentation, so it also depends on how deep the windows are nested.
    EXPECT_NE(text.find("\"weekdays\": [\n        \"tue\",\n        \"thu\"\n      ]"), std::string::npos)
        << text;
    const Configuration read = parseConfiguration(text);
    // Both windows must be there before they are indexed.
    ASSERT_EQ(read.maintenance.size(), 2U);
    EXPECT_EQ(read.maintenance[0], weekly);
    EXPECT_EQ(read.maintenance[1], monthly);

    EXPECT_EQ(serializeConfiguration({}, {db}).find("maintenance"), std::string::npos) << "none: not written";
    EXPECT_TRUE(parseConfiguration(R"({"version": 1, "services": [], "targets": []})").maintenance.empty());
}

TEST(ConfigurationFileMaintenance, AWindowThatCannotBeUsedRefusesTheFile) {
    // The text stops inside the open array. Each case adds its window or windows, and the loop
    // closes the array and the object. The only valid names are the host "db1" and the group
    // "Data".
    const std::string head =
        R"({"version": 1, "services": [], "targets": [{"hostname": "db1", "group": "Data"}],
                                 "maintenance": [)";
    // Each message gives the window's number, counted from 1, and then the reason. In the last
    // case the first window passes although it has no "repeat", so that member is optional. The
    // second starts on another day and is refused for its name alone.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "A", "hosts": ["ghost"], "start": "2027-01-05 22:00", "durationSeconds": 60})",
         "Maintenance window 1: The maintenance window \"A\" names the host \"ghost\", which is not in the "
         "list of "
         "hosts."},
        {R"({"name": "A", "groups": ["Attic"], "start": "2027-01-05 22:00", "durationSeconds": 60})",
         "Maintenance window 1: The maintenance window \"A\" names the group \"Attic\", which no host is "
         "in."},
        {R"({"name": "A", "hosts": ["db1"], "start": "2027-01-05 22:00", "durationSeconds": -60})",
         "Maintenance window 1: The maintenance window \"A\" has no length: its duration must be more than "
         "zero."},
        {R"({"name": "A", "hosts": ["db1"], "start": "05.01.2027", "durationSeconds": 60})",
         "Maintenance window 1: The maintenance window \"A\" has a start that cannot be read: \"05.01.2027\" "
         "(expected YYYY-MM-DD HH:MM)."},
        {R"({"name": "A", "hosts": ["db1"], "start": "2027-01-05 22:00", "durationSeconds": 60, "repeat": "yearly"})",
         "Maintenance window 1: its \"repeat\" must be once, daily, weekly or monthly, not \"yearly\"."},
        {R"({"name": "A", "hosts": ["db1"], "start": "2027-01-05 22:00", "durationSeconds": 60},
            {"name": "A", "hosts": ["db1"], "start": "2027-01-06 22:00", "durationSeconds": 60})",
         "Maintenance window 2: Another maintenance window is named \"A\" already."},
    };
    for (const auto& [window, message] : cases) {
        // Unlike messageOf, this also fixes the exception's type: anything other than
        // std::runtime_error fails the test.
        try {
            parseConfiguration(head + window + "]}");
            ADD_FAILURE() << "accepted: " << window;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

} // namespace
