// --add run as a script runs it: the real program on a database of its own,
// judged by exit status, output and what the database then holds.
#include "program/monitor/MonitorFixture.h"
#include "store/DatabaseManager.h"

#include <algorithm>

namespace {

using test::MonitorRun;

class HostCommandsTest : public test::MonitorFixture {
protected:
    std::vector<Target> stored() const {
        DatabaseManager store;
        EXPECT_TRUE(store.open(database().string()));
        return store.loadTargets();
    }
};

const Target* find(const std::vector<Target>& targets, const std::string& hostname) {
    const auto it =
        std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.hostname == hostname; });
    return it == targets.end() ? nullptr : &*it;
}

TEST_F(HostCommandsTest, AddsEverySpecFormWithOneGroupServicesAndPeriod) {
    const MonitorRun added =
        run({"--add", "web.example", "192.0.2.1-3", "192.0.2.2", "2001:db8::/127", "--group", "Lab",
             "--service", "SSH", "--service", "icmp ping", "--period", "120"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("Added 6 host(s); 0 already listed, 1 given twice."), std::string::npos)
        << added.out;

    const std::vector<Target> targets = stored();
    ASSERT_EQ(targets.size(), 6u);
    for (const char* host :
         {"web.example", "192.0.2.1", "192.0.2.2", "192.0.2.3", "2001:db8::", "2001:db8::1"}) {
        SCOPED_TRACE(host);
        const Target* t = find(targets, host);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->group, "Lab");
        EXPECT_EQ(t->scanPeriod, 120);
        ASSERT_EQ(t->services.size(), 2u);
        EXPECT_EQ(t->services[0].name, "SSH");
        EXPECT_EQ(t->services[1].protocol, Protocol::ICMP);
    }
    // An address is the address shown; a name is resolved when it is probed.
    EXPECT_EQ(find(targets, "192.0.2.2")->ipAddress, "192.0.2.2");
    EXPECT_EQ(find(targets, "web.example")->ipAddress, "");
}

TEST_F(HostCommandsTest, SkipsAndCountsHostsAlreadyListedAndDefaultsToTheEcho) {
    ASSERT_EQ(run({"--add", "192.0.2.1-2"}).exitCode, 0);
    const MonitorRun again = run({"--add", "192.0.2.1-4"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("Added 2 host(s); 2 already listed, 0 given twice."), std::string::npos)
        << again.out;
    const std::vector<Target> targets = stored();
    ASSERT_EQ(targets.size(), 4u);
    for (const Target& t : targets) {
        ASSERT_EQ(t.services.size(), 1u);
        EXPECT_EQ(t.services[0].protocol, Protocol::ICMP);
        EXPECT_EQ(t.scanPeriod, 0);
    }
}

TEST_F(HostCommandsTest, RefusesABadSpecServiceOrPeriodAndChangesNothing) {
    ASSERT_EQ(run({"--add", "keep.example"}).exitCode, 0);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message; // in standard error
    } cases[] = {
        {"a block wider than /16",
         {"--add", "web", "10.0.0.0/15"},
         "Host 2: \"10.0.0.0/15\" is wider than /16"},
        {"a malformed spec", {"--add", "10.0.0.1", "bad!name"}, "Host 2: \"bad!name\" is neither"},
        {"an empty spec", {"--add", "web", ""}, "Host 2 is empty."},
        {"an unknown service", {"--add", "web", "--service", "Nope"}, "no service named \"Nope\""},
        {"a period of 0", {"--add", "web", "--period", "0"}, "--period"},
        {"--group without --add", {"--group", "Lab"}, "--group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        const std::vector<Target> targets = stored();
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].hostname, "keep.example");
    }
}

} // namespace
