#pragma once

#include "ScanTestSupport.h"

#include "app/AppConfig.h"
#include "scan/ScanScheduler.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A registry over a real database on a temporary file, settings on a
// temporary file, the fake sensor, a clock the test steps and an event
// recorder as the sink.
class ScanSchedulerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_shared<DatabaseManager>();
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
        registry.load(database);
        config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    }

    void TearDown() override {
        // A check that failed may have left a probe held: stopping waits for it.
        sensor->openAllGates();
        recorder.attach(nullptr); // its late events must not reach a scheduler that is gone
        scheduler.reset();
        recorder.pump();
        registry.load(nullptr);
    }

    ScanScheduler& makeScheduler(bool takeOnResults = true) {
        const std::shared_ptr<test::FakeSensor> fake = sensor;
        scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder, clock,
                                                    [fake] { return fake; });
        recorder.attach(scheduler.get(), takeOnResults);
        return *scheduler;
    }

    // `count` TCP services named S1, S2, ... on ports 1001, 1002, ...
    static std::vector<Service> tcpServices(int count) {
        std::vector<Service> services;
        for (int i = 1; i <= count; ++i) {
            services.emplace_back("S" + std::to_string(i), Protocol::TCP,
                                  static_cast<std::uint16_t>(1000 + i));
        }
        return services;
    }

    static Target host(const std::string& hostname, std::vector<Service> services, int scanPeriod = 3600,
                       bool enabled = true) {
        Target t;
        t.hostname = hostname;
        t.services = std::move(services);
        t.scanPeriod = scanPeriod;
        t.enabled = enabled;
        return t;
    }

    void add(const Target& target) { registry.addTarget(target); }

    // Steps the clock one second at a time, `seconds` times: a pass after each
    // step (of a running scheduler) is made when it returns.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            EXPECT_TRUE(clock->awaitWaiter()) << "the scheduler thread does not wait";
            clock->advance(std::chrono::seconds(1));
        }
        recorder.pump();
    }

    // Runs `poke` (a start or a scan now) and waits until the scheduler thread
    // made the pass it asked for and waits on the clock again.
    bool settleAfter(const std::function<void()>& poke) {
        const std::uint64_t begun = clock->waitsBegun();
        poke();
        const bool settled = test::waitUntil(recorder, [&] { return clock->waitsBegun() > begun; });
        recorder.pump();
        return settled;
    }

    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database;
    std::shared_ptr<AppConfig> config;
    TargetRegistry registry; // before the scheduler, which reads it
    std::shared_ptr<test::FakeSensor> sensor = std::make_shared<test::FakeSensor>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    test::EventRecorder recorder;
    std::unique_ptr<ScanScheduler> scheduler; // after the recorder: it goes first
};
