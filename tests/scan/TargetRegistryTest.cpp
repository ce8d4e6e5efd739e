/*
 * Runs the target registry against a real database and compares its in-memory lists with what the
 * database returns after a change. Changes go through the registry, which writes them to the store
 * and reports success as a bool. The two sides may differ in order: the registry's list keeps the
 * order of adding, while the store returns targets by hostname here. Other tests detach the
 * database, add a target under a running scheduler, or load a second connection to a file that
 * refuses writes.
 */
#include "ScanSchedulerFixture.h"

#include "store/StoreError.h"
#include "support/Unprivileged.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

using test::hostnames;

// Keeps list order but drops protocol and port, so a test that cares about those has to compare
// whole services or count entries as well.
std::vector<std::string> serviceNames(const std::vector<Service>& services) {
    std::vector<std::string> names;
    for (const Service& s : services) {
        names.push_back(s.name);
    }
    return names;
}

// Gives every target the same single service, so two targets built here differ in hostname and
// description alone unless a test changes more.
Target target(const std::string& hostname, const std::string& description = {}) {
    Target t;
    t.hostname = hostname;
    t.description = description;
    t.services = {Service("SSH", Protocol::TCP, 22)};
    return t;
}

} // namespace

// The registry over a real store on a temporary file.
class TargetRegistryTest : public ScanSchedulerFixture {};

TEST_F(TargetRegistryTest, LoadTakesTheStoresCatalogueAndTargets) {
    ASSERT_TRUE(database->seedDefaultServices());
    // Saved as "b" then "a", so the expected order "a", "b" after loading shows that the store
    // sorts by hostname instead of keeping the order of saving.
    ASSERT_TRUE(database->saveTarget(target("b")));
    ASSERT_TRUE(database->saveTarget(target("a")));
    registry.load(database);
    EXPECT_EQ(registry.services(), database->loadServices());
    // Without this check the comparison above would also hold for two empty lists.
    EXPECT_FALSE(registry.services().empty());
    EXPECT_EQ(hostnames(registry.targets()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(registry.database(), database);
    EXPECT_EQ(registry.snapshotTargets(), registry.targets());

    // Loading from no database clears both lists; the previous entries must not linger.
    registry.load(nullptr);
    EXPECT_TRUE(registry.services().empty());
    EXPECT_TRUE(registry.targets().empty());
}

TEST_F(TargetRegistryTest, AddTargetRefusesAHostnameAlreadyThere) {
    // A second "b" used to be listed but never probed, and overwrote the first in the store.
    EXPECT_TRUE(registry.addTarget(target("b", "first")));
    EXPECT_TRUE(registry.addTarget(target("a")));
    EXPECT_FALSE(registry.addTarget(target("b", "second")));
    // The list stays in the order of adding, "b" then "a", while the store returns "a" then "b".
    // This is why the first "b" is at index 0 here and at index 1 in the stored targets below.
    EXPECT_EQ(hostnames(registry.targets()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(registry.targets()[0].description, "first");
    const std::vector<Target> stored = database->loadTargets();
    ASSERT_EQ(hostnames(stored), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(stored[1].description, "first") << "the store keeps the first target";
    EXPECT_TRUE(registry.hasHostname("b"));
    EXPECT_FALSE(registry.hasHostname("B")) << "hostnames compare exactly";
}

TEST_F(TargetRegistryTest, UpdateTargetChangesTheFirstMatchAndAlwaysTheStore) {
    registry.addTarget(target("a"));
    registry.addTarget(target("b"));

    // Many fields are changed at once, so that comparing the whole target further down would show
    // a field the registry failed to take over. The hostname stays "a", since that is the key by
    // which the entry is found.
    Target edited = target("a", "edited");
    edited.enabled = false;
    edited.scanPeriod = 90;
    edited.alarmModeOverride = 0;
    edited.alarmOnOverride = 1;
    edited.group = "Core";
    edited.services = {Service("Ping", Protocol::ICMP, 0)};
    edited.httpProbeOverrides = {{"Web", 404}};
    registry.updateTarget(edited);
    ASSERT_EQ(registry.targets().size(), 2u);
    EXPECT_EQ(registry.targets()[0], edited);
    EXPECT_EQ(registry.targets()[1].hostname, "b");
    std::vector<Target> stored = database->loadTargets();
    // Found by hostname, so the checks do not depend on the position of the row.
    const auto storedA =
        std::find_if(stored.begin(), stored.end(), [](const Target& t) { return t.hostname == "a"; });
    ASSERT_NE(storedA, stored.end());
    EXPECT_EQ(storedA->description, "edited");
    EXPECT_FALSE(storedA->enabled);
    EXPECT_EQ(storedA->alarmOnOverride, 1) << "the alarm-on choice is stored";

    // No entry has the hostname: the list stays, the store is still asked.
    const std::vector<Target> before = registry.targets();
    // The store inserts a row for the unknown hostname although the list gains no entry, so the
    // two differ from here on until the registry loads again.
    registry.updateTarget(target("nobody", "new"));
    EXPECT_EQ(registry.targets(), before);
    stored = database->loadTargets();
    EXPECT_NE(
        std::find_if(stored.begin(), stored.end(), [](const Target& t) { return t.hostname == "nobody"; }),
        stored.end());
}

TEST_F(TargetRegistryTest, RemoveTargetAtRemovesFromListAndStore) {
    for (const char* name : {"a", "b", "c"}) {
        registry.addTarget(target(name));
    }
    registry.removeTargetAt(1);
    EXPECT_EQ(hostnames(registry.targets()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"a", "c"}));

    // Two targets are left, so 2 is the first index past the end, and -1 converted to an unsigned
    // size becomes the largest possible index. Both must be turned away before either the list or
    // the store is touched.
    registry.removeTargetAt(2);
    registry.removeTargetAt(static_cast<std::size_t>(-1));
    EXPECT_EQ(hostnames(registry.targets()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"a", "c"}));
}

TEST_F(TargetRegistryTest, AddServiceSkipsAProtocolAndPortAlreadyPresent) {
    // A service is identified by protocol and port together, not by name. The second call repeats
    // TCP 80 and is dropped despite its new name; the third is kept despite its old name, because
    // UDP 80 is a different pair.
    registry.addService(Service("Web", Protocol::TCP, 80));
    registry.addService(Service("Other name", Protocol::TCP, 80));
    registry.addService(Service("Web", Protocol::UDP, 80));
    EXPECT_EQ(serviceNames(registry.services()), (std::vector<std::string>{"Web", "Web"}));
    const std::vector<Service> stored = database->loadServices();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(serviceNames(stored), (std::vector<std::string>{"Web", "Web"}));
}

TEST_F(TargetRegistryTest, UpdateServiceAtReplacesInPlaceAndKeepsBuiltInsWhereTheyAre) {
    registry.addService(Service("Ping", Protocol::ICMP, 0, /*isDefault=*/true));
    registry.addService(Service("SSH", Protocol::TCP, 22, /*isDefault=*/true));
    registry.addService(Service("Mine", Protocol::TCP, 8080));
    struct Case {
        const char* name;
        std::size_t index;
        Service service;
        bool ok;
        Service expected; // the entry at `index` afterwards
    };
    // The cases run in order on one registry and build on each other. The first turns entry 2 into
    // "Wiki" on HTTPS 8443, and the last two, both refused, expect to find exactly that. The first
    // also passes true for the default flag and expects false back: an update cannot make a user's
    // service built in.
    const Case cases[] = {
        {"a user service takes every field", 2, Service("Wiki", Protocol::HTTPS, 8443, true, 301), true,
         Service("Wiki", Protocol::HTTPS, 8443, false, 301)},
        {"a built-in keeps its protocol and port", 1, Service("Jump host", Protocol::UDP, 2222), true,
         Service("Jump host", Protocol::TCP, 22, true)},
        {"onto another service's protocol and port", 2, Service("Wiki", Protocol::TCP, 22), false,
         Service("Wiki", Protocol::HTTPS, 8443, false, 301)},
        {"an index outside the list", 3, Service("X", Protocol::TCP, 1), false,
         Service("Wiki", Protocol::HTTPS, 8443, false, 301)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.updateServiceAt(c.index, c.service), c.ok);
        ASSERT_EQ(registry.services().size(), 3u);
        // Index 3 is clamped to 2, so the case outside the list still looks at an existing entry,
        // the last one, and shows that it was not changed.
        const Service& shown = registry.services()[std::min<std::size_t>(c.index, 2)];
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(serviceNames(registry.services())[0], "Ping");
        EXPECT_EQ(registry.services(), database->loadServices()) << "the store follows in step";
    }
}

TEST_F(TargetRegistryTest, RemoveServiceAtKeepsDefaultServices) {
    registry.addService(Service("Ping", Protocol::ICMP, 0, /*isDefault=*/true));
    registry.addService(Service("Mine", Protocol::TCP, 8080));
    registry.addService(Service("Also", Protocol::UDP, 999));

    registry.removeServiceAt(0); // built in
    registry.removeServiceAt(3); // outside
    EXPECT_EQ(serviceNames(registry.services()), (std::vector<std::string>{"Ping", "Mine", "Also"}));
    EXPECT_EQ(database->loadServices().size(), 3u);

    // Index 1 is "Mine", which is not a default service and may go; "Also" then moves up from 2 to
    // 1.
    registry.removeServiceAt(1);
    EXPECT_EQ(serviceNames(registry.services()), (std::vector<std::string>{"Ping", "Also"}));
    EXPECT_EQ(serviceNames(database->loadServices()), (std::vector<std::string>{"Ping", "Also"}));
}

TEST_F(TargetRegistryTest, WithoutADatabaseOnlyTheListsChange) {
    // Detaches the registry while the fixture's database object stays usable, so the final checks
    // can show that none of these changes reached it.
    registry.load(nullptr);
    registry.addTarget(target("a"));
    registry.addService(Service("Mine", Protocol::TCP, 8080));
    registry.updateTarget(target("a", "edited"));
    EXPECT_EQ(registry.targets()[0].description, "edited");
    registry.removeServiceAt(0);
    registry.removeTargetAt(0);
    EXPECT_TRUE(registry.targets().empty());
    EXPECT_TRUE(registry.services().empty());
    EXPECT_TRUE(database->loadTargets().empty());
    EXPECT_TRUE(database->loadServices().empty());
}

TEST_F(TargetRegistryTest, ATargetAddedWhileRunningIsProbedAtTheNextPass) {
    ScanScheduler& s = makeScheduler();
    ASSERT_TRUE(settleAfter([&] { s.start(); }));
    passSeconds(1);
    EXPECT_TRUE(sensor->calls().empty());
    // Adding only changes the registry; the scheduler picks the target up when its next pass
    // begins, not at the moment of the call.
    registry.addTarget(host("late", tcpServices(1)));
    EXPECT_TRUE(sensor->calls().empty()) << "probed before the next pass";
    passSeconds(1);
    EXPECT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("late") == 1; }));
}

// A store that refuses every write (a read-only file, met as an ordinary user
// meets it): each change returns false, the list stays as the store holds it,
// and the store keeps the reason for the message the window shows.
TEST_F(TargetRegistryTest, EveryChangeTheStoreRefusesIsReportedAndLeavesTheListAsStored) {
    // These entries must be written while the file still accepts writes; the cases below need
    // something to edit and delete.
    ASSERT_TRUE(registry.addTarget(target("a")));
    ASSERT_TRUE(registry.addTarget(target("b")));
    ASSERT_TRUE(registry.addService(Service("Mine", Protocol::TCP, 8080)));
    const std::string path = dir.file("vornelstead.db").string();
    database->close();
    test::handOver(dir.path());
    // Mode 0444 takes the write permission from the owner too. The connection is closed first, so
    // that no handle opened for writing is left over.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    struct Case {
        const char* name;
        std::function<bool(TargetRegistry&)> change;
    };
    Target disabled = target("a", "edited");
    disabled.enabled = false;
    // Each change would be valid on a writable store, so a false can only come from the refused
    // write: "c" and UDP 9 are not duplicates, index 1 is "b", and service 0 is "Mine", which is
    // not built in. As nothing is changed, the indexes stay right from case to case.
    const std::vector<Case> cases = {
        {"add a host", [](TargetRegistry& r) { return r.addTarget(target("c")); }},
        {"edit a host", [&](TargetRegistry& r) { return r.updateTarget(target("a", "edited")); }},
        {"disable a host", [&](TargetRegistry& r) { return r.updateTarget(disabled); }},
        {"delete a host", [](TargetRegistry& r) { return r.removeTargetAt(1); }},
        {"add a service", [](TargetRegistry& r) { return r.addService(Service("New", Protocol::UDP, 9)); }},
        {"delete a service", [](TargetRegistry& r) { return r.removeServiceAt(0); }},
    };
    // File modes do not hold back the superuser, so the database has to be opened and written as
    // an ordinary user. The object has a name so that it lives to the end of the test.
    const test::Unprivileged asUser;
    auto readOnly = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(readOnly->open(path));
    registry.load(readOnly);
    const std::vector<Target> targetsBefore = registry.targets();
    const std::vector<Service> servicesBefore = registry.services();
    // An empty list would make the comparisons in the loop meaningless.
    ASSERT_EQ(targetsBefore.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.change(registry));
        EXPECT_EQ(registry.targets(), targetsBefore);
        EXPECT_EQ(registry.services(), servicesBefore);
        EXPECT_EQ(registry.targets(), readOnly->loadTargets());
        // Asked after the reads above, so it also shows that a successful read does not wipe out
        // the reason of the last failed write.
        EXPECT_STREQ(storeErrorReasonKey(readOnly->lastWriteError()), "store.reason_read_only")
            << readOnly->lastWriteError().message;
    }
    // Points the registry back at the fixture's own database object, so it no longer shares the
    // local connection when the test body ends.
    registry.load(database);
}
