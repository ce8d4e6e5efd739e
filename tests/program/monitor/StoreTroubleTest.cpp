// The monitor on a database that cannot be written: a full disk (a small
// tmpfs) and a read-only folder (a read-only bind mount), each in a mount
// namespace of the test's own, so root meets them as any user does.
#include "program/monitor/MonitorFixture.h"
#include "store/DatabaseManager.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MonitorRun;

// Fills the file system of `folder` to the last byte.
void fill(const fs::path& folder) {
    std::ofstream out(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class StoreTroubleTest : public test::MonitorFixture {
protected:
    // Runs `body` in a child process with a mount namespace of its own; its
    // failures are the test's.
    void inMountNamespace(const std::function<void()>& body) {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a file system needs root";
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                std::fprintf(stderr, "no mount namespace: %s\n", std::strerror(errno));
                ::_exit(2);
            }
            body();
            std::fflush(nullptr);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks in the mount namespace failed (see above)";
    }

    // The data folder on a tmpfs of 2 MB holding the imported catalogue,
    // then filled to the last byte.
    void fillTheDisk() {
        web = std::make_unique<test::TcpListener>("127.0.0.2");
        fs::create_directories(dataDir());
        ASSERT_EQ(::mount("vornelstead-test", dataDir().c_str(), "tmpfs", 0, "size=2m,mode=0700"), 0)
            << std::strerror(errno);
        importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web->port())})});
        fill(dataDir());
    }

    void makeReadOnly() {
        web = std::make_unique<test::TcpListener>("127.0.0.2");
        importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web->port())})});
        ASSERT_EQ(::mount(dataDir().c_str(), dataDir().c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(::mount(nullptr, dataDir().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    }

    void expectOnceRefusesToRunUnrecorded(const char* reason) {
        const MonitorRun once = run({"--once"});
        EXPECT_EQ(once.exitCode, 3) << once.out << once.err;
        EXPECT_NE(once.err.find("The results cannot be recorded in " + database().string() + ": " + reason),
                  std::string::npos)
            << once.err;
        EXPECT_EQ(once.out.find("127.0.0.2"), std::string::npos) << once.out;
        const MonitorRun probeOnly = run({"--once", "--no-record"});
        EXPECT_EQ(probeOnly.exitCode, 0) << probeOnly.out << probeOnly.err;
        EXPECT_NE(probeOnly.out.find("1 service(s) on 1 host(s): 1 available"), std::string::npos)
            << probeOnly.out;
        EXPECT_TRUE(fs::exists(database()));
        EXPECT_TRUE(fs::directory_iterator(dataDir()) != fs::directory_iterator());
        for (const auto& entry : fs::directory_iterator(dataDir())) {
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
        }
    }

    // The long-running monitor: one ERROR line, no probe, metrics still served.
    void expectMonitorPauses(const char* reason) {
        const std::uint16_t port = test::closedTcpPort();
        const int probedBefore = web->accepted();
        auto monitor = start({"--metrics-listen", "127.0.0.1:" + std::to_string(port)});
        ASSERT_TRUE(test::waitUntil([&] { return test::httpGet(port, "/metrics").has_value(); }, 10s))
            << monitor->err();
        std::this_thread::sleep_for(1500ms);
        const std::string err = monitor->err();
        EXPECT_EQ(count(err, "[ERROR]"), 1u) << err;
        EXPECT_NE(err.find(std::string("cannot be written (") + reason +
                           "); probing stops until it can, and the database is tried again every minute"),
                  std::string::npos)
            << err;
        EXPECT_EQ(web->accepted(), probedBefore) << "the monitor probed without a history to keep";
        // A second monitor (or a pass) is still refused: the lock needs no write.
        const MonitorRun second = run({"--once", "--no-record"}, 10s);
        EXPECT_EQ(second.exitCode, 3);
        EXPECT_NE(second.err.find("Another monitor is running on " + database().string()), std::string::npos)
            << second.err;
        monitor->signal(SIGTERM);
        EXPECT_EQ(monitor->waitForExit(3s), 0);
    }

    // Made in the child: a server thread of the parent would not run there.
    std::unique_ptr<test::TcpListener> web;
};

TEST_F(StoreTroubleTest, AFullDiskIsNamedAndNothingIsMovedOrProbedUnrecorded) {
    inMountNamespace([&] {
        fillTheDisk();
        expectOnceRefusesToRunUnrecorded("the disk is full");
        expectMonitorPauses("the disk is full");
    });
}

TEST_F(StoreTroubleTest, AReadOnlyFolderIsNamedAndNothingIsProbedUnrecorded) {
    inMountNamespace([&] {
        makeReadOnly();
        expectOnceRefusesToRunUnrecorded("its folder is read-only");
        expectMonitorPauses("its folder is read-only");
    });
}

} // namespace
