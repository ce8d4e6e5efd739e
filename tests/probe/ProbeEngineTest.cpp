#include "probe/ProbeEngine.h"
#include "NetworkNamespace.h"
#include "ProbeTestSupport.h"
#include "probe/ProbeTask.h"
#include "probe/SensorLinux.h"
#include "support/LogCapture.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The descriptors the process holds open now.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// What came back from an engine: each probe's outcome and when it came,
// by the index it was submitted with.
class Outcomes {
public:
    explicit Outcomes(std::size_t count) : results_(count), at_(count), done_(count, false) {}

    ProbeCompletion completion(std::size_t index) {
        return [this, index](ProbeResult r) {
            std::lock_guard lock(mutex_);
            results_[index] = std::move(r);
            at_[index] = Clock::now();
            done_[index] = true;
            ++count_;
            changed_.notify_all();
        };
    }
    bool waitForAll(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ == results_.size(); });
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    ProbeResult result(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return results_[i];
    }
    Clock::time_point at(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return at_[i];
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ProbeResult> results_;
    std::vector<Clock::time_point> at_;
    std::vector<bool> done_;
    std::size_t count_ = 0;
};

TEST(ProbeTaskTest, HappyEyeballsAlternatesTheFamiliesFromThePreferredOne) {
    auto a = [](const char* text) { return *SocketAddress::fromLiteral(text); };
    const struct {
        const char* name;
        std::vector<SocketAddress> given;
        std::vector<std::string> tried;
    } cases[] = {
        {"empty", {}, {}},
        {"one family", {a("10.0.0.1"), a("10.0.0.2")}, {"10.0.0.1", "10.0.0.2"}},
        {"IPv6 preferred",
         {a("2001:db8::1"), a("2001:db8::2"), a("10.0.0.1")},
         {"2001:db8::1", "10.0.0.1", "2001:db8::2"}},
        {"IPv4 preferred",
         {a("10.0.0.1"), a("10.0.0.2"), a("2001:db8::1"), a("2001:db8::2")},
         {"10.0.0.1", "2001:db8::1", "10.0.0.2", "2001:db8::2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tried;
        for (const SocketAddress& address : ProbeTask::interleaveFamilies(c.given)) {
            tried.push_back(address.text());
        }
        EXPECT_EQ(tried, c.tried);
    }
}

// Many probes of every kind at once on the one loop, against loopback
// servers: each gets the outcome its server gives.
TEST(ProbeEngineTest, CarriesManyProbesOfEveryKindAtOnce) {
    startSocketLayer();
    test::TcpListener listener("127.0.0.1", 4);
    test::UdpResponder responder(test::UdpResponder::Mode::Answer);
    test::RawHttpServer web("HTTP/1.1 404 Not Found\r\n\r\n", test::RawHttpServer::Mode::Respond, 1000ms, 8);
    const std::uint16_t closed = test::closedTcpPort();
    const struct {
        ProbeRequest request;
        ProbeStatus status;
    } kinds[] = {
        {{Protocol::TCP, "127.0.0.1", listener.port(), 200, 2000}, ProbeStatus::Available},
        {{Protocol::TCP, "127.0.0.1", closed, 200, 2000}, ProbeStatus::Refused},
        {{Protocol::UDP, "127.0.0.1", responder.port(), 200, 2000}, ProbeStatus::Available},
        {{Protocol::HTTP, "localhost", web.port(), 200, 2000}, ProbeStatus::Refused},
        {{Protocol::TCP, test::kUnresolvableHost, 80, 200, 2000}, ProbeStatus::Error},
    };
    constexpr std::size_t kRounds = 40;
    SensorLinux sensor;
    const std::unique_ptr<ProbeRunner> engine = sensor.makeRunner();
    engine->start();
    Outcomes outcomes(kRounds * std::size(kinds));
    for (std::size_t i = 0; i < kRounds * std::size(kinds); ++i) {
        engine->submit(kinds[i % std::size(kinds)].request, outcomes.completion(i));
    }
    ASSERT_TRUE(outcomes.waitForAll(10s)) << outcomes.count() << " outcomes";
    engine->stop();
    for (std::size_t i = 0; i < kRounds * std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes.result(i).status, kinds[i % std::size(kinds)].status);
    }
    EXPECT_EQ(responder.received(), static_cast<int>(kRounds));
}

// Silent and unreachable peers, and names served by a test name server,
// live in a network namespace made for the test.
class ProbeEngineNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ns.ready()) {
            GTEST_SKIP() << ns.why();
        }
        startSocketLayer();
    }
    test::NetworkNamespace ns;
};

// Silent hosts cost the engine nothing but their time limit: answering and
// silent hosts probed at once all have their outcome within 1.5 times the
// limit of their submission.
TEST_F(ProbeEngineNamespaceTest, AnsweringAndSilentHostsAllEndWithinTheLimit) {
    constexpr std::int32_t kLimitMs = 1000;
    std::vector<std::pair<ProbeRequest, ProbeStatus>> probes;
    std::optional<test::TcpListener> listener;
    ns.run([&] { listener.emplace("127.0.0.1", 4); });
    for (int round = 0; round < 10; ++round) {
        for (int host = 2; host <= 17; ++host) {
            const std::string silent = "10.213.0." + std::to_string(host);
            probes.push_back({{Protocol::TCP, silent, 80, 200, kLimitMs}, ProbeStatus::Timeout});
            probes.push_back({{Protocol::ICMP, silent, 0, 200, kLimitMs}, ProbeStatus::Timeout});
            probes.push_back({{Protocol::UDP, silent, 53, 200, kLimitMs}, ProbeStatus::Timeout});
        }
        for (int host = 1; host <= 16; ++host) {
            const std::string live = "127.0.0." + std::to_string(host);
            probes.push_back(
                {{Protocol::TCP, "127.0.0.1", listener->port(), 200, kLimitMs}, ProbeStatus::Available});
            probes.push_back({{Protocol::ICMP, live, 0, 200, kLimitMs}, ProbeStatus::Available});
        }
    }
    SensorLinux sensor;
    const std::unique_ptr<ProbeRunner> engine = sensor.makeRunner();
    Outcomes outcomes(probes.size());
    Clock::time_point submitted;
    ns.run([&] {
        engine->start();
        submitted = Clock::now();
        for (std::size_t i = 0; i < probes.size(); ++i) {
            engine->submit(probes[i].first, outcomes.completion(i));
        }
    });
    ASSERT_TRUE(outcomes.waitForAll(std::chrono::milliseconds(kLimitMs * 3)));
    engine->stop();
    for (std::size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(probes[i].first.host + " " + protocolToString(probes[i].first.protocol));
        EXPECT_EQ(outcomes.result(i).status, probes[i].second);
        EXPECT_LT(outcomes.at(i) - submitted, std::chrono::milliseconds(kLimitMs * 3 / 2));
    }
    ns.run([&] { listener.reset(); });
}

// Stop abandons whatever is in flight: no outcome comes after it, however
// many probes wait for silent hosts.
TEST_F(ProbeEngineNamespaceTest, StopAbandonsAThousandProbesInFlight) {
    SensorLinux sensor;
    const std::unique_ptr<ProbeRunner> runner = sensor.makeRunner();
    auto* engine = dynamic_cast<ProbeEngine*>(runner.get());
    ASSERT_NE(engine, nullptr);
    std::atomic<int> completed{0};
    const std::size_t before = openDescriptors();
    ns.run([&] {
        engine->start();
        for (int i = 0; i < 1000; ++i) {
            const Protocol protocol = i % 2 == 0 ? Protocol::TCP : Protocol::ICMP;
            engine->submit({protocol, "10.213.0." + std::to_string(2 + i % 16), 80, 200, 5000},
                           [&](ProbeResult) { ++completed; });
        }
    });
    // The loop holds them: every TCP probe has a socket of its own open. (The
    // in-flight count alone would show this whether or not a probe was sent.)
    // Their time limit is 5 s; a slow machine may need a while to send them all.
    const auto sendDeadline = Clock::now() + 3s;
    while (openDescriptors() < before + 500 && Clock::now() < sendDeadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(openDescriptors(), before + 500);
    EXPECT_EQ(completed.load(), 0);
    engine->stop();
    EXPECT_LE(openDescriptors(), before) << "the abandoned probes' sockets stay open";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(completed.load(), 0);
}

// Without descriptors the probes that find none end in Error and one log
// line says why; once descriptors are free again the probes work. Runs in a
// child process whose limit of open files is low.
bool exhaustsAndRecovers() {
    test::LogCapture log;
    test::TcpListener listener("127.0.0.1", 1);
    // A service that never answers: every probe holds its socket until its time
    // limit, so the probes crowd the descriptors however fast the loop runs.
    test::UdpResponder silent(test::UdpResponder::Mode::Silent);
    SensorLinux sensor;
    const std::unique_ptr<ProbeRunner> engine = sensor.makeRunner();
    engine->start();
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Room for about 30 more descriptors.
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            highest = fd;
        }
    }
    limit.rlim_cur = static_cast<rlim_t>(highest) + 30;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::fprintf(stderr, "setrlimit failed\n");
        return false;
    }
    constexpr std::size_t kProbes = 300;
    Outcomes crowded(kProbes);
    for (std::size_t i = 0; i < kProbes; ++i) {
        engine->submit({Protocol::UDP, "127.0.0.1", silent.port(), 200, 1500}, crowded.completion(i));
    }
    if (!crowded.waitForAll(10s)) {
        std::fprintf(stderr, "not every crowded probe ended\n");
        return false;
    }
    int errors = 0;
    for (std::size_t i = 0; i < kProbes; ++i) {
        errors += crowded.result(i).status == ProbeStatus::Error ? 1 : 0;
    }
    const int lines = log.countContaining("Probe engine: Too many open files");
    Outcomes after(5);
    for (std::size_t i = 0; i < 5; ++i) {
        engine->submit({Protocol::TCP, "127.0.0.1", listener.port(), 200, 1500}, after.completion(i));
    }
    const bool recovered = after.waitForAll(5s);
    int available = 0;
    for (std::size_t i = 0; recovered && i < 5; ++i) {
        available += after.result(i).status == ProbeStatus::Available ? 1 : 0;
    }
    engine->stop();
    std::fprintf(stderr, "errors %d of %zu, log lines %d, available after %d of 5\n", errors, kProbes, lines,
                 available);
    return errors > 0 && errors < static_cast<int>(kProbes) && lines == 1 && available == 5;
}

TEST(ProbeEngineDeathTest, RunningOutOfDescriptorsIsAnErrorThenRecovers) {
#ifdef VORNELSTEAD_TYPE_CHECKER
    // The checker opens a pipe to read an object's type at a virtual call it has
    // not seen; with no descriptor left it reports every such call as a fault.
    GTEST_SKIP() << "needs descriptors the undefined-behaviour type checker takes";
#endif
    startSocketLayer();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(exhaustsAndRecovers() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
