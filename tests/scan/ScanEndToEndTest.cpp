/*
 * Runs the scheduler with its real sensor against servers on loopback addresses and checks what
 * comes out. The tests share one path: add targets to the registry, build the scheduler, attach
 * the recorder, start, wait for the first complete pass, stop, then read the results the recorder
 * took. Some tests also compare them with what the database holds. The wait has to come before the
 * stop, because stopping abandons probes still in flight.
 */
#include "ScanSchedulerFixture.h"

#include "support/LoopbackServers.h"

#include <algorithm>
#include <map>

// The whole loop with the platform's sensor: real probes of loopback servers
// that the test starts, recorded in the store and announced through events.
class ScanEndToEndTest : public ScanSchedulerFixture {};

TEST_F(ScanEndToEndTest, RecordsAndAnnouncesRealProbes) {
    test::TcpListener listener;
    test::UdpResponder responder(test::UdpResponder::Mode::Answer);
    // A port with nothing listening, so the connection is refused at once instead of timing out.
    const std::uint16_t closed = test::closedTcpPort();
    add(host("127.0.0.1",
             {Service("Open", Protocol::TCP, listener.port()), Service("Closed", Protocol::TCP, closed),
              Service("Datagram", Protocol::UDP, responder.port())}));

    // Built here and not with makeScheduler(), which would put in the fixture's fake sensor and
    // stepped clock.
    scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder); // createSensor
    // The recorder collects results through this link, so it is made before the start.
    recorder.attach(scheduler.get());
    scheduler->start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    scheduler->stop();

    EXPECT_EQ(recorder.events().front(), ScanEvent::PassStarted);
    // Results that arrive before the earlier ones are taken share one event, so three results may
    // give one, two or three.
    EXPECT_GE(recorder.count(ScanEvent::ResultsReady), 1);
    // The probes run at once, so their results come in any order.
    std::vector<ScanResult> results = recorder.taken();
    ASSERT_EQ(results.size(), 3u);
    const std::vector<std::string> order = {"Open", "Closed", "Datagram"};
    // Sorts by position in the order list: Open is 0, Closed 1 and Datagram 2. That lines
    // results[i] up with expected[i] below.
    std::sort(results.begin(), results.end(), [&](const ScanResult& a, const ScanResult& b) {
        return std::find(order.begin(), order.end(), a.serviceName) <
               std::find(order.begin(), order.end(), b.serviceName);
    });
    const struct {
        const char* service;
        ProbeStatus status;
    } expected[] = {{"Open", ProbeStatus::Available},
                    {"Closed", ProbeStatus::Refused},
                    {"Datagram", ProbeStatus::Available}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].service);
        EXPECT_EQ(results[i].hostname, "127.0.0.1");
        EXPECT_EQ(results[i].serviceName, expected[i].service);
        EXPECT_EQ(results[i].status, expected[i].status);
        // Results are stamped with the time of their pass, not of their own probe, so the three
        // are equal.
        EXPECT_EQ(results[i].scannedAt, results[0].scannedAt);

        // The raw history, the latest table and the day's roll-up.
        const std::vector<ScanResult> history =
            database->loadRecentScanResults("127.0.0.1", expected[i].service, 10);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].status, expected[i].status);
        EXPECT_EQ(history[0].scannedAt, results[i].scannedAt);
        // One pass over a new database gives a total of 1. For Open that is 1 available and 0
        // refused, for Closed the reverse.
        const ServiceStats allTime = database->loadServiceStats("127.0.0.1", expected[i].service, 0);
        EXPECT_EQ(allTime.total, 1);
        EXPECT_EQ(allTime.available, expected[i].status == ProbeStatus::Available ? 1 : 0);
        EXPECT_EQ(allTime.refused, expected[i].status == ProbeStatus::Refused ? 1 : 0);
    }
    const std::vector<ScanResult> latest = database->loadLatestScanResults();
    EXPECT_EQ(latest.size(), 3u);
    // The servers' own counters show that the probes really reached them.
    EXPECT_GE(listener.accepted(), 1);
    EXPECT_GE(responder.received(), 1);
}

// The expected status reaches the web probes: a service that expects 404 (a
// probe path) is up when it answers 404, and one target's override of 301
// holds for that target only.
TEST_F(ScanEndToEndTest, ExpectedStatusAndOneTargetsOverrideDecideTheOutcome) {
    test::RawHttpServer notFound("HTTP/1.1 404 Not Found\r\n\r\n", test::RawHttpServer::Mode::Respond,
                                 std::chrono::milliseconds(1000), 4, "0.0.0.0");
    const Service probePath("Probe path", Protocol::HTTP, notFound.port(), false, 404);
    Target overridden = host("127.0.0.1", {probePath});
    // The key is the service's name. For this target 301 takes the place of the 404 set on the
    // service, which the other target keeps.
    overridden.httpProbeOverrides["Probe path"] = 301;
    add(overridden);
    add(host("127.0.0.2", {probePath}));

    scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder); // createSensor
    recorder.attach(scheduler.get());
    scheduler->start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    scheduler->stop();

    std::vector<ScanResult> results = recorder.taken();
    ASSERT_EQ(results.size(), 2u);
    std::sort(results.begin(), results.end(),
              [](const ScanResult& a, const ScanResult& b) { return a.hostname < b.hostname; });
    EXPECT_EQ(results[0].hostname, "127.0.0.1");
    EXPECT_EQ(results[0].status, ProbeStatus::Refused) << "301 expected, 404 received";
    // The details give the answer received, so they read the same for both hosts although the
    // outcomes differ.
    EXPECT_EQ(results[0].details, "HTTP 404 Not Found");
    EXPECT_EQ(results[1].hostname, "127.0.0.2");
    EXPECT_EQ(results[1].status, ProbeStatus::Available) << "404 expected and received";
    EXPECT_EQ(results[1].details, "HTTP 404 Not Found");
}

// A host's address is where it is probed: a name that resolves nowhere, with
// the address of a listening port, is found available under its name.
TEST_F(ScanEndToEndTest, TheAddressIsProbedWhenAHostHasOne) {
    test::TcpListener listener("127.0.0.3");
    Target named = host("printer.invalid", {Service("Open", Protocol::TCP, listener.port())});
    // The top-level domain .invalid is reserved and never resolves, so this host can be reached by
    // its address only.
    named.ipAddress = "127.0.0.3";
    add(named);
    // Same service and port but no address, which leaves the address as the one thing that can
    // explain the different outcomes.
    add(host("nowhere.invalid", {Service("Open", Protocol::TCP, listener.port())}));

    scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder); // createSensor
    recorder.attach(scheduler.get());
    scheduler->start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    scheduler->stop();

    std::vector<ScanResult> results = recorder.taken();
    ASSERT_EQ(results.size(), 2u);
    std::sort(results.begin(), results.end(),
              [](const ScanResult& a, const ScanResult& b) { return a.hostname < b.hostname; });
    EXPECT_EQ(results[0].hostname, "nowhere.invalid");
    EXPECT_EQ(results[0].status, ProbeStatus::Error) << "no address: the name is looked up";
    EXPECT_EQ(results[1].hostname, "printer.invalid");
    EXPECT_EQ(results[1].status, ProbeStatus::Available);
    // Exactly one connection: the host without an address never got as far as the listener.
    EXPECT_EQ(listener.accepted(), 1);
}

// A page served with 200 but without the text its service expects is
// degraded: up, with the reason, in the results and in the store alike.
TEST_F(ScanEndToEndTest, AMaintenancePageServedWith200IsDegraded) {
    // Each Content-Length matches its body, 6 bytes for "all ok" and 17 for "Under maintenance",
    // so the client receives a whole page and only the text decides.
    test::PathHttpServer server(std::map<std::string, std::string>{
        {"/health", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nall ok"},
        {"/status", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nUnder maintenance"}});
    Service health("Health", Protocol::HTTP, server.port());
    health.httpPath = "/health";
    health.httpContains = "all ok";
    // The copy keeps "all ok" as its expected text. The page at /status does not contain it, so
    // this service is the degraded one.
    Service status = health;
    status.name = "Status";
    status.httpPath = "/status";
    add(host("127.0.0.1", {health, status}));

    scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder); // createSensor
    recorder.attach(scheduler.get());
    scheduler->start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    scheduler->stop();

    // Keyed by service name because the two probes may finish in either order.
    std::map<std::string, ScanResult> byService;
    for (const ScanResult& r : recorder.taken()) {
        byService[r.serviceName] = r;
    }
    // The lookups below use operator[], which would insert an empty result for a missing name, so
    // the size is checked first.
    ASSERT_EQ(byService.size(), 2U);
    EXPECT_EQ(byService["Health"].status, ProbeStatus::Available);
    EXPECT_EQ(byService["Health"].degradation, Degradation::None);
    EXPECT_EQ(byService["Health"].httpStatus, 200);
    EXPECT_EQ(byService["Status"].status, ProbeStatus::Available);
    EXPECT_EQ(byService["Status"].degradation, Degradation::TextMissing);
    EXPECT_EQ(byService["Status"].degradedReason, "expected text not found");
    // Each saved row is matched to the announced result by service name, so the order of the rows
    // does not matter.
    for (const ScanResult& saved : database->loadLatestScanResults()) {
        SCOPED_TRACE(saved.serviceName);
        EXPECT_EQ(saved, byService[saved.serviceName]);
    }
}
