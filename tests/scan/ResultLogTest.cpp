/*
 * Checks at which level a probe result is logged: INFO when a service's state differs from its
 * last one, DEBUG when it repeats. Each test feeds made-up results to a ResultLog and reads the
 * lines back through a LogCapture. The minimum level belongs to the one Logger instance that the
 * tests share, so a test that changes it does so through a guard that restores it. The state lives
 * in the ResultLog object, so a new one starts without history.
 */
#include "scan/ResultLog.h"
#include "app/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An available result gets 4000 microseconds, which the log prints as "4.0 ms"; the other statuses
// get -1, meaning no latency.
ScanResult result(const std::string& host, const std::string& service, ProbeStatus status) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.status = status;
    r.latencyUs = status == ProbeStatus::Available ? 4000 : -1;
    return r;
}

// The log's minimum level for one test, put back afterwards.
class ScopedLogLevel {
public:
    // The old level is read in the initialiser list, before the body replaces it.
    explicit ScopedLogLevel(LogLevel level) : before_(Logger::instance().minimumLevel()) {
        Logger::instance().setMinimumLevel(level);
    }
    ~ScopedLogLevel() { Logger::instance().setMinimumLevel(before_); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

private:
    LogLevel before_;
};

// levels[i] is the level expected for statuses[i]. A first result counts as a change only when it
// is a failure: Available first gives DEBUG, Refused first gives INFO. One failure following a
// different one is a change as well.
TEST(ResultLogTest, InfoOnlyWhenTheServiceChangesState) {
    using S = ProbeStatus;
    const struct {
        const char* name;
        std::vector<S> statuses;
        std::vector<LogLevel> levels;
    } cases[] = {
        {"answers throughout",
         {S::Available, S::Available, S::Available},
         {LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG}},
        {"an outage starts and ends",
         {S::Available, S::Timeout, S::Timeout, S::Available, S::Available},
         {LogLevel::DEBUG, LogLevel::INFO, LogLevel::DEBUG, LogLevel::INFO, LogLevel::DEBUG}},
        {"fails from the first result", {S::Refused, S::Refused}, {LogLevel::INFO, LogLevel::DEBUG}},
        {"one failure gives way to another",
         {S::Timeout, S::Refused, S::Error},
         {LogLevel::INFO, LogLevel::INFO, LogLevel::INFO}},
    };
    // Unchanged results are logged at DEBUG; at a higher minimum they would leave no line and the
    // line count would not match.
    const ScopedLogLevel debug(LogLevel::DEBUG);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the name web / HTTPS, so a log kept between them would compare a case's
        // first result with the last one of the case before.
        ResultLog log;
        test::LogCapture capture;
        for (const S status : c.statuses) {
            log.record(result("web", "HTTPS", status));
        }
        const std::vector<std::string> lines = capture.lines();
        // Stops here on a mismatch, since the loop indexes both vectors with the same i.
        ASSERT_EQ(lines.size(), c.levels.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(std::string(logLevelTag(c.levels[i])) + " Scan probe: web / HTTPS: "),
                      std::string::npos)
                << lines[i];
        }
    }
}

// A lossy link shows in the log at INFO when it starts and when it ends.
TEST(ResultLogTest, BecomingDegradedAndRecoveringAreChangesWithTheReason) {
    const ScopedLogLevel info(LogLevel::INFO);
    ResultLog log;
    test::LogCapture capture;
    // The status stays Available throughout, so only the degradation can make this result count as
    // a change.
    ScanResult lossy = result("router", "Ping", ProbeStatus::Available);
    lossy.degradation = Degradation::Loss;
    lossy.degradedReason = "loss 33 %";
    log.record(result("router", "Ping", ProbeStatus::Available));
    log.record(lossy);
    log.record(lossy);
    log.record(result("router", "Ping", ProbeStatus::Available));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("[INFO] Scan probe: router / Ping: Available, 4.0 ms, degraded: loss 33 %"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[INFO] Scan probe: router / Ping: Available, 4.0 ms"), std::string::npos)
        << lines[1];
    // The text searched for above is also the start of a degraded line, so the missing reason
    // needs its own check.
    EXPECT_EQ(lines[1].find("degraded"), std::string::npos) << lines[1];

    // Degraded from the first result on is worth a line too.
    test::LogCapture second;
    ResultLog fresh;
    fresh.record(lossy);
    EXPECT_EQ(second.lines().size(), 1U);
}

// State is kept per pair of host and service: a / TCP repeats its timeout only at the fourth
// record, with two other pairs in between, and still drops to DEBUG.
TEST(ResultLogTest, EachServiceOfEachHostHasItsOwnState) {
    const ScopedLogLevel debug(LogLevel::DEBUG);
    ResultLog log;
    test::LogCapture capture;
    log.record(result("a", "TCP", ProbeStatus::Timeout));
    log.record(result("a", "ICMP", ProbeStatus::Timeout));
    log.record(result("b", "TCP", ProbeStatus::Timeout));
    log.record(result("a", "TCP", ProbeStatus::Timeout));
    EXPECT_EQ(capture.count(LogLevel::INFO, "Scan probe: a / TCP: Timeout"), 1);
    EXPECT_EQ(capture.count(LogLevel::DEBUG, "Scan probe: a / TCP: Timeout"), 1);
    EXPECT_EQ(capture.count(LogLevel::INFO, "Scan probe: a / ICMP: Timeout"), 1);
    EXPECT_EQ(capture.count(LogLevel::INFO, "Scan probe: b / TCP: Timeout"), 1);
}

// Sets no level of its own, so it relies on the other tests having put theirs back. Five equal
// results leave nothing and the Error that follows leaves the single line.
TEST(ResultLogTest, UnchangedResultsLeaveNoLineAtTheDefaultLevel) {
    ResultLog log;
    test::LogCapture capture;
    for (int pass = 0; pass < 5; ++pass) {
        log.record(result("web", "HTTP", ProbeStatus::Available));
    }
    log.record(result("web", "HTTP", ProbeStatus::Error));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.count(LogLevel::INFO, "Scan probe: web / HTTP: Error"), 1);
}

} // namespace
