// The shipped JSON Schemas checked against what the program writes: the
// configuration file of --export and the output of --list --json, for a
// table of catalogues, validated by an independent validator
// (python3-jsonschema).
#include "program/monitor/MonitorFixture.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace {

using test::MonitorRun;
namespace fs = std::filesystem;

// Both tests come down to one call that runs a Python script on a schema and a document and takes
// its exit status as the verdict. The first test drives the real program through import, an
// optional probing pass, export and list, and expects each resulting document to pass. The second
// skips the program, feeds hand-written text to the same call and expects refusals, after one good
// document has shown that the call can also accept. Without the Python module the fixture skips
// both.
const fs::path kSchemas = fs::path(VORNELSTEAD_SOURCE_DIR) / "docs" / "schema";
constexpr const char* kPython = "/usr/bin/python3";

// The answer is the exit status of a bare import, so a missing interpreter and a missing module
// both count as no validator. The redirection keeps Python's traceback out of the test output.
bool haveValidator() {
    return std::system((std::string(kPython) + " -c 'import jsonschema' >/dev/null 2>&1").c_str()) == 0;
}

class SchemaTest : public test::MonitorFixture {
protected:
    // A skip raised during set-up keeps the test body from running, so the tests can call valid()
    // without checking for the module again.
    void SetUp() override {
        MonitorFixture::SetUp();
        if (!haveValidator()) {
            GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install-deps installs it)";
        }
    }

    // The validator's verdict on `document` under `schema`; its message on standard error.
    bool valid(const fs::path& schema, const fs::path& document) const {
        const fs::path script = dir.file("validate.py");
        // The schema is itself checked first, so a malformed schema raises an exception instead of
        // judging the document. Any uncaught exception ends Python with a non-zero status and a
        // traceback on standard error.
        test::writeFile(script,
                        "import json, sys, jsonschema\n"
                        "schema = json.load(open(sys.argv[1]))\n"
                        "jsonschema.Draft202012Validator.check_schema(schema)\n"
                        "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n");
        const std::string command =
            std::string(kPython) + " " + script.string() + " " + schema.string() + " " + document.string();
        // Only status 0 counts as valid. An unreadable file or broken JSON therefore also gives
        // false, just as a schema violation does.
        return std::system(command.c_str()) == 0;
    }
};

// Builds a target whose values differ from one service to the next, so that one export covers all
// five protocols. The caller's port goes to the TCP service alone.
Target everyField(std::uint16_t port) {
    Target t;
    // Text outside ASCII here and in the group, and the quotes in the description, make the
    // written JSON depend on correct encoding and escaping.
    t.hostname = "Grüße-web.example";
    t.ipAddress = "127.0.0.1";
    t.description = "Front \"rack\", left";
    t.group = "Büro";
    t.scanPeriod = 120;
    t.alarmModeOverride = 2;
    t.alarmOnOverride = 1;
    // The order matters, because the lines below reach the services by index: 0 is Echo, 1 Open, 2
    // Site and 3 Secure.
    t.services = {Service("Echo", Protocol::ICMP, 0, true), Service("Open", Protocol::TCP, port),
                  Service("Site", Protocol::HTTP, 8080, false, 301), Service("Secure", Protocol::HTTPS, 8443),
                  Service("Time", Protocol::UDP, 123, true)};
    // This is the upper edge of the range: the other test expects 21 echoes to be refused.
    t.services[0].echoCount = 20;
    t.services[0].warnLossPercent = 100;
    t.services[1].tls = true;
    t.services[2].httpPath = "/health?full=1&q=%C3%BC";
    t.services[2].httpContains = "\"status\": \"ok\"";
    t.services[3].warnLatencyMs = 250;
    t.services[3].certificateWarnDays = 0;
    // The keys repeat the names of the HTTP and HTTPS services above, one with a status code and
    // one with -1.
    t.httpProbeOverrides = {{"Site", 404}, {"Secure", -1}};
    return t;
}

TEST_F(SchemaTest, EveryFileTheProgramWritesIsValid) {
    test::TcpListener listener("127.0.0.1");
    Target disabled;
    // An IPv6 literal as the hostname, on a target that is switched off, covers two shapes that
    // the other targets lack.
    disabled.hostname = "2001:db8::7";
    disabled.ipAddress = "2001:db8::7";
    disabled.enabled = false;
    disabled.services = {Service("Open", Protocol::TCP, listener.port())};
    const struct {
        const char* name;
        std::vector<Target> targets;
        bool probe; // with a --once first, so the list holds results
    } cases[] = {
        {"an empty catalogue", {}, false},
        {"a host without services", {target("bare.example", {})}, false},
        {"every field and protocol", {everyField(listener.port()), disabled}, false},
        {"with results",
         {target("127.0.0.1", {Service("Open", Protocol::TCP, listener.port())}), disabled},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        importTargets(c.targets);
        // The pass has to run before the list is taken, or the list would hold no result to
        // validate.
        if (c.probe) {
            ASSERT_EQ(run({"--once"}).exitCode, 0);
        }
        const fs::path exported = dir.file("export.json");
        ASSERT_EQ(run({"--export", exported.string()}).exitCode, 0);
        EXPECT_TRUE(valid(kSchemas / "configuration.schema.json", exported));

        const MonitorRun list = run({"--list", "--json"});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        const fs::path listed = dir.file("list.json");
        // The list arrives on standard output, while the validator reads files, so it is saved
        // first.
        test::writeFile(listed, list.out);
        EXPECT_TRUE(valid(kSchemas / "list.schema.json", listed));
        // Proves that a result really reached the list; a list without results could satisfy the
        // schema and leave that part untested. The listener is still open here, so the TCP service
        // is found available.
        if (c.probe) {
            EXPECT_NE(list.out.find("\"Available\""), std::string::npos) << list.out;
        }
    }
}

// The check can fail: a file the readers would refuse, or one with a member
// of the wrong type, is not valid.
TEST_F(SchemaTest, AFileOutsideTheFormatIsNotValid) {
    const fs::path schema = kSchemas / "configuration.schema.json";
    // A catalogue of one service, valid but for the members each case gets wrong.
    const auto service = [](const std::string& members) {
        // The object is left open after a comma, so the members passed in must supply the rest,
        // from protocol to httpPath, without a trailing comma.
        return R"({"version": 1, "targets": [], "services": [{"name": "Web", "isDefault": false,
            "warnLatencyMs": 0, "warnLossPercent": 20, "certificateWarnDays": 14, "tls": false,
            "httpContains": "", )" +
               members + "}]}";
    };
    test::writeFile(dir.file("good.json"),
                    service(R"("protocol": "HTTP", "port": 80, "httpExpectedStatus": 200,
        "echoCount": 1, "httpPath": "/health?x=1")"));
    // Without this control, a mistake in the shared text or a failing script would make the
    // refusals below pass for the wrong reason.
    EXPECT_TRUE(valid(schema, dir.file("good.json"))) << "the cases below differ from it in one member";
    // Limits are crossed narrowly where possible: 86401 seconds is one more than 24 * 60 * 60, and
    // 21 echoes come with port 0 so that the count alone is wrong. Port 70000 lies above 65535,
    // the largest 16-bit value.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"version 2", R"({"version": 2, "services": [], "targets": []})"},
        {"a port as text",
         service(
             R"("protocol": "TCP", "port": "80", "httpExpectedStatus": 200, "echoCount": 1, "httpPath": "/")")},
        {"an ICMP service with a port",
         service(
             R"("protocol": "ICMP", "port": 7, "httpExpectedStatus": 200, "echoCount": 3, "httpPath": "/")")},
        {"a port beyond 16 bits",
         service(
             R"("protocol": "TCP", "port": 70000, "httpExpectedStatus": 200, "echoCount": 1, "httpPath": "/")")},
        {"an expected status that is none",
         service(
             R"("protocol": "HTTP", "port": 80, "httpExpectedStatus": 42, "echoCount": 1, "httpPath": "/")")},
        {"21 echoes",
         service(
             R"("protocol": "ICMP", "port": 0, "httpExpectedStatus": 200, "echoCount": 21, "httpPath": "/")")},
        {"a path with a space",
         service(
             R"("protocol": "HTTP", "port": 80, "httpExpectedStatus": 200, "echoCount": 1, "httpPath": "/a b")")},
        {"a path without its slash", service(R"("protocol": "HTTP", "port": 80, "httpExpectedStatus": 200,
            "echoCount": 1, "httpPath": "health")")},
        {"a text-direction override in a description",
         R"({"version": 1, "services": [], "targets": [{"hostname": "h", "ipAddress": "", "description": "a\u202eb",
            "group": "", "enabled": true, "scanPeriod": 0, "alarmModeOverride": -1, "alarmOnOverride": -1,
            "services": [], "httpProbeOverrides": {}}]})"},
        {"a period beyond a day",
         R"({"version": 1, "services": [], "targets": [{"hostname": "h", "ipAddress": "", "description": "",
            "group": "", "enabled": true, "scanPeriod": 86401, "alarmModeOverride": -1, "alarmOnOverride": -1,
            "services": [], "httpProbeOverrides": {}}]})"},
        {"a target without hostname",
         R"({"version": 1, "services": [], "targets": [{"ipAddress": "", "description": "", "group": "",
            "enabled": true, "scanPeriod": 0, "alarmModeOverride": -1, "alarmOnOverride": -1, "services": [],
            "httpProbeOverrides": {}}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.file("bad.json");
        test::writeFile(file, c.text);
        // The text must stay well-formed JSON, since a parse error would also give false and hide
        // whether the schema refused the member.
        EXPECT_FALSE(valid(schema, file));
    }
}

} // namespace
