// Latencies come from the kernel's own clocks (the arrival stamp of a reply,
// the handshake's round trip), so a loop busy with thousands of other probes
// reports the network's time and not its own queue.
#include "NetworkNamespace.h"
#include "ProbeTestSupport.h"
#include "probe/ProbeRunner.h"
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Every probe's outcome, by the index it was submitted with.
class Collected {
public:
    explicit Collected(std::size_t count) : results_(count) {}
    // The returned callback holds this object by address, so the object has to outlive the probes
    // submitted with it. It counts calls and not distinct indices: a probe that completed twice
    // would make waitForAll return too early.
    ProbeCompletion completion(std::size_t index) {
        return [this, index](ProbeResult r) {
            std::lock_guard lock(mutex_);
            results_[index] = std::move(r);
            ++count_;
            changed_.notify_all();
        };
    }
    // The condition is tested under the lock before waiting, so completions that came in earlier
    // are not missed. Returns false if some are still open at the limit.
    bool waitForAll(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ == results_.size(); });
    }
    // Returns a copy, so the caller holds nothing that the lock protects.
    ProbeResult operator[](std::size_t i) const {
        std::lock_guard lock(mutex_);
        return results_[i];
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ProbeResult> results_;
    std::size_t count_ = 0;
};

// Room for thousands of sockets at once: the soft limit raised to the hard one.
bool enoughDescriptors(rlim_t wanted) {
    // Raises the soft limit for the whole process, and only if it is too low and the hard limit
    // suffices. The limit is read again at the end, so a refused change shows up as false.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted && limit.rlim_max >= wanted) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur >= wanted;
}

// Answers each datagram 50 ms after the kernel received it, and notes how
// much later than that its thread got to send (on a busy machine it may
// wake late; that lateness is the responder's, not the probe's).
class DelayedUdpResponder {
public:
    static constexpr auto kDelay = 50ms;

    DelayedUdpResponder() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int on = 1;
        // SO_TIMESTAMPNS makes the kernel attach the arrival time to each datagram. Binding to
        // port 0 lets it pick a free port, which getsockname then writes back into the address.
        if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            throw std::runtime_error("delayed responder socket");
        }
        port_ = ntohs(a.sin_port);
        // Started last, once the socket and the port are in place for serve to use.
        thread_ = std::thread([this] { serve(); });
    }
    ~DelayedUdpResponder() {
        // serve looks at the flag at least every 20 ms while idle. The socket is closed after the
        // join, so the thread cannot poll a descriptor that is gone or already belongs to
        // something else.
        stopping_ = true;
        thread_.join();
        ::close(fd_);
    }
    DelayedUdpResponder(const DelayedUdpResponder&) = delete;
    DelayedUdpResponder& operator=(const DelayedUdpResponder&) = delete;

    std::uint16_t port() const { return port_; }
    std::int64_t worstLatenessUs() const { return worstLatenessUs_.load(); }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            // The short wait lets the loop come back to the stop flag when no datagram arrives.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            char buffer[512];
            iovec part{buffer, sizeof buffer};
            sockaddr_storage peer{};
            // The buffer is aligned for cmsghdr because the CMSG macros read headers in place, and
            // CMSG_SPACE counts the header and padding around the timestamp.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr message{};
            message.msg_name = &peer;
            message.msg_namelen = sizeof peer;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(fd_, &message, MSG_DONTWAIT) < 0) {
                continue;
            }
            // Holds the present time in case no stamp comes with the datagram; the kernel's stamp
            // replaces it below.
            timespec arrival{};
            ::clock_gettime(CLOCK_REALTIME, &arrival);
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    std::memcpy(&arrival, CMSG_DATA(c), sizeof arrival);
                }
            }
            timespec due = arrival;
            // The sum may pass a full second, and clock_nanosleep rejects nanoseconds of
            // 1,000,000,000 or more. An arrival at 980 ms past the second gives 1,030 ms, which
            // becomes one second more and 30 ms.
            due.tv_nsec += std::chrono::nanoseconds(kDelay).count();
            due.tv_sec += due.tv_nsec / 1'000'000'000;
            due.tv_nsec %= 1'000'000'000;
            // Waits for a point in time and not for a span, so going back to sleep after a signal
            // does not lengthen the delay. The clock is the one the stamps use. Datagrams that
            // arrive meanwhile wait in the socket with their own stamps, so their 50 ms also run
            // from their arrival.
            while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
            ::sendto(fd_, "late", 4, 0, reinterpret_cast<sockaddr*>(&peer), message.msg_namelen);
            timespec sent{};
            ::clock_gettime(CLOCK_REALTIME, &sent);
            // The nanosecond difference may be negative when a second has passed in between: due
            // at 5.990 s and sent at 6.010 s gives 1,000,000,000 - 980,000,000 ns, which is 20,000
            // µs.
            const std::int64_t lateUs =
                ((sent.tv_sec - due.tv_sec) * 1'000'000'000 + (sent.tv_nsec - due.tv_nsec)) / 1000;
            // Load and store are two steps, which is enough because this thread is the only
            // writer; the atomic is for the test that reads the value.
            worstLatenessUs_.store(std::max(worstLatenessUs_.load(), lateUs));
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> worstLatenessUs_{0};
    std::thread thread_;
};

// A listener that never accepts: the handshake completes in the kernel and
// the connection waits in the accept queue.
class UnacceptingListener {
public:
    UnacceptingListener() {
        // Since nothing is accepted, connections pile up in the accept queue, which has to hold
        // those of a whole test. listen asks for 4096, and the kernel caps that at
        // net.core.somaxconn.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
            ::listen(fd_, 4096) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            throw std::runtime_error("listener socket");
        }
        port_ = ntohs(a.sin_port);
    }
    ~UnacceptingListener() { ::close(fd_); }
    UnacceptingListener(const UnacceptingListener&) = delete;
    UnacceptingListener& operator=(const UnacceptingListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

constexpr std::size_t kLoad = 5000;

// Answering UDP services on 50 loopback addresses: the engine sends at most
// one probe a millisecond to one address, so the load is spread over many.
class BusyResponders {
public:
    BusyResponders() {
        for (int i = 0; i < 50; ++i) {
            responders_.push_back(std::make_unique<test::UdpResponder>(test::UdpResponder::Mode::Answer,
                                                                       "127.0.1." + std::to_string(1 + i)));
        }
    }
    ProbeRequest request(std::size_t i) const {
        // Address and port come from the same remainder and so belong together: i = 53 leaves 3,
        // which is responder 3 on 127.0.1.4. The 5,000 probes of a load make 100 for each address.
        const auto& r = *responders_[i % responders_.size()];
        return {Protocol::UDP, "127.0.1." + std::to_string(1 + i % responders_.size()), r.port(), 200, 2000};
    }

private:
    std::vector<std::unique_ptr<test::UdpResponder>> responders_;
};

class KernelTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Thousands of probes are open at once, each with a socket in need of a descriptor; the
        // 1024 on top leave room for the measured probes, the responders and the process itself.
        if (!enoughDescriptors(kLoad + 1024)) {
            GTEST_SKIP() << "needs " << kLoad + 1024 << " descriptors";
        }
        startSocketLayer();
        engine = sensor.makeRunner();
        engine->start();
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped, and then there is no engine to stop.
        if (engine) {
            engine->stop();
        }
    }

    // Declared before the engine, so it is destroyed after the runner it made.
    SensorLinux sensor;
    std::unique_ptr<ProbeRunner> engine;
};

// The 50 ms answer reads 50 ms while 5,000 other UDP probes are answered
// around it on the same loop.
TEST_F(KernelTimingTest, UdpAnswerAfterFiftyMillisecondsReadsFiftyUnderLoad) {
    const BusyResponders busy;
    DelayedUdpResponder late;
    constexpr std::size_t kLate = 20;
    Collected results(kLoad + kLate);
    for (std::size_t i = 0; i < kLoad + kLate; ++i) {
        // Spreads the measured probes evenly through the load: 5000 / 20 = 250, so they are 0, 250
        // and so on up to 4750. Index 5000 is a multiple too, but 5000 / 250 = 20 fails the second
        // test, which leaves exactly 20 measured and 5,000 busy ones.
        const bool measured = i % (kLoad / kLate) == 0 && i / (kLoad / kLate) < kLate;
        engine->submit(measured ? ProbeRequest{Protocol::UDP, "127.0.0.1", late.port(), 200, 5000}
                                : busy.request(i),
                       results.completion(i));
    }
    ASSERT_TRUE(results.waitForAll(20s));
    // The probe cannot be blamed for a reply that left late, so the responder's worst lateness
    // widens the tolerance of 2 ms.
    const double allowedUs = 2'000.0 + static_cast<double>(late.worstLatenessUs());
    int checked = 0;
    for (std::size_t i = 0; i < kLoad + kLate; ++i) {
        // Has to match the condition used at submission, or results of busy probes would be judged
        // as 50 ms ones.
        const bool measured = i % (kLoad / kLate) == 0 && i / (kLoad / kLate) < kLate;
        if (!measured) {
            continue;
        }
        SCOPED_TRACE(i);
        const ProbeResult r = results[i];
        ASSERT_EQ(r.status, ProbeStatus::Available) << ::testing::PrintToString(r);
        // The tolerance below grows in both directions with the responder's lateness. This bound
        // stays fixed on the low side, as no reply leaves before its 50 ms are over.
        EXPECT_GE(r.latencyUs, 49'000) << ::testing::PrintToString(r);
        EXPECT_NEAR(static_cast<double>(r.latencyUs), 50'000.0, allowedUs)
            << ::testing::PrintToString(r) << ", the responder sent up to " << late.worstLatenessUs()
            << " µs late";
        ++checked;
    }
    // Guards against a loop that passes because it looked at nothing.
    EXPECT_EQ(checked, static_cast<int>(kLate));
}

// Connections to a listener that never accepts are timed by their handshake:
// well under a millisecond on loopback, with 5,000 UDP probes on the loop.
TEST_F(KernelTimingTest, TcpConnectIsTheHandshakeRoundTripUnderLoad) {
    const BusyResponders busy;
    UnacceptingListener listener;
    constexpr std::size_t kConnects = 200;
    Collected results(kLoad + kConnects);
    for (std::size_t i = 0; i < kLoad + kConnects; ++i) {
        // 5000 / 200 = 25, so every 25th probe is a connection, from 0 to 4975; the second test
        // keeps 5000 and later multiples of 25 out.
        const bool connect = i % (kLoad / kConnects) == 0 && i / (kLoad / kConnects) < kConnects;
        engine->submit(connect ? ProbeRequest{Protocol::TCP, "127.0.0.1", listener.port(), 200, 5000}
                               : busy.request(i),
                       results.completion(i));
    }
    ASSERT_TRUE(results.waitForAll(20s));
    std::vector<std::int64_t> latencies;
    for (std::size_t i = 0; i < kLoad + kConnects; ++i) {
        if (i % (kLoad / kConnects) == 0 && i / (kLoad / kConnects) < kConnects) {
            const ProbeResult r = results[i];
            ASSERT_EQ(r.status, ProbeStatus::Available) << ::testing::PrintToString(r);
            latencies.push_back(r.latencyUs);
        }
    }
    // Checked before front and back, which need a list that is not empty.
    ASSERT_EQ(latencies.size(), kConnects);
    std::sort(latencies.begin(), latencies.end());
    EXPECT_GE(latencies.front(), 1) << "a measured round trip, not nothing";
    EXPECT_LT(latencies.back(), 2'000) << "the slowest of " << kConnects;
}

// 5,000 echoes of loopback at once: every one under a millisecond.
TEST_F(KernelTimingTest, FiveThousandLoopbackEchoesEachUnderAMillisecond) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for a raw ICMP socket";
    }
    Collected results(kLoad);
    for (std::size_t i = 0; i < kLoad; ++i) {
        engine->submit({Protocol::ICMP, "127.0.0." + std::to_string(1 + i % 250), 0, 200, 5000},
                       results.completion(i));
    }
    ASSERT_TRUE(results.waitForAll(20s));
    std::int64_t slowest = 0;
    for (std::size_t i = 0; i < kLoad; ++i) {
        const ProbeResult r = results[i];
        ASSERT_EQ(r.status, ProbeStatus::Available) << i << " " << ::testing::PrintToString(r);
        // A latency of -1, meaning none measured, would vanish in the maximum, which starts at 0,
        // and the test would pass without a measurement.
        ASSERT_GE(r.latencyUs, 0) << i;
        slowest = std::max(slowest, r.latencyUs);
    }
    EXPECT_LT(slowest, 1'000);
}

// A datagram the local stack refuses to send ends the probe at once as an
// error that says why, instead of a time-out after the whole limit.
TEST(UdpSendFailure, EndsAtOnceAsErrorWithTheReason) {
    test::NetworkNamespace ns;
    if (!ns.ready()) {
        GTEST_SKIP() << ns.why();
    }
    if (std::system("command -v nft > /dev/null") != 0) {
        GTEST_SKIP() << "needs nft (package nftables)";
    }
    // A socket belongs to the namespace of the thread that opens it, so the responder is made
    // inside run. The optional lets it be made there and also be torn down there, on the skipping
    // path as well.
    std::optional<test::UdpResponder> responder;
    bool dropping = false;
    ns.run([&] {
        responder.emplace(test::UdpResponder::Mode::Answer);
        // The rule hooks output, where a dropped packet makes the send call itself fail with
        // EPERM; dropped on input, it would vanish without an error. The commands are joined by
        // &&, so the exit status is 0 only if all three succeeded.
        const std::string rule = "nft add table ip t && nft add chain ip t out '{ type filter hook output "
                                 "priority 0; }' && nft add rule ip t out udp dport " +
                                 std::to_string(responder->port()) + " drop";
        dropping = std::system(rule.c_str()) == 0;
    });
    if (!dropping) {
        ns.run([&] { responder.reset(); });
        GTEST_SKIP() << "the kernel refused the nftables rule";
    }
    startSocketLayer();
    SensorLinux sensor;
    std::optional<test::TimedResult> timed;
    ns.run(
        [&] { timed = test::timed([&] { return sensor.probeUdp("127.0.0.1", responder->port(), 3000); }); });
    ns.run([&] { responder.reset(); });
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->result.status, ProbeStatus::Error) << ::testing::PrintToString(timed->result);
    EXPECT_EQ(timed->result.latencyUs, -1);
    // The text after the colon is the system's own message for EPERM.
    EXPECT_EQ(timed->result.details, "send failed: Operation not permitted");
    EXPECT_LT(timed->elapsed, 500ms) << "at once, not after the limit";
}

} // namespace
