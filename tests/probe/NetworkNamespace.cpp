/*
 * Builds a throwaway network namespace by running ip and sysctl through the shell, and deletes it
 * in the destructor. The constructor stops at the first step that fails and leaves the reason in
 * why_; ready_ turns true only after the last one. run() then carries a caller's work into the
 * namespace on a separate thread.
 */
#include "NetworkNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

NetworkNamespace::NetworkNamespace() {
    static std::atomic<int> counter{0};
    // The process id keeps test processes apart and the counter keeps objects within one process
    // apart: process 4321 gets the endings 4321-0, 4321-1 and so on.
    name_ = "vornelstead-probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (::geteuid() != 0) {
        why_ = "network namespaces need root";
        return;
    }
    if (!shell("ip netns add " + name_)) {
        why_ = "ip netns add failed";
        return;
    }
    // Set before the remaining steps, so the destructor removes the namespace even when one of
    // them fails.
    created_ = true;
    bool ok = ip("link set lo up") && ip("link add va type veth peer name vb") &&
              ip("addr add 10.213.0.1/24 dev va") && ip("link set va up") && ip("link set vb up") &&
              sysctl("net.ipv4.neigh.va.mcast_solicit", "1") &&
              sysctl("net.ipv4.neigh.va.retrans_time_ms", "200");
    for (int host = 2; ok && host <= 17; ++host) {
        ok = ip("neigh replace 10.213.0." + std::to_string(host) +
                " lladdr 02:00:00:00:00:02 dev va nud permanent");
    }
    // nodad skips duplicate address detection, during which the address could not yet be used as a
    // source.
    ok = ok && ip("-6 addr add 2001:db8:213::1/64 dev va nodad") &&
         sysctl("net.ipv6.neigh.va.mcast_solicit", "1") && sysctl("net.ipv6.neigh.va.retrans_time_ms", "200");
    for (int host = 2; ok && host <= 9; ++host) {
        ok = ip("-6 neigh replace 2001:db8:213::" + std::to_string(host) +
                " lladdr 02:00:00:00:00:02 dev va nud permanent");
    }
    // Every address of 10.215.0.0/16 goes through the silent 10.213.0.2, so
    // it is silent too: as many silent hosts as a test or benchmark needs.
    ok = ok && ip("route add 10.215.0.0/16 via 10.213.0.2");
    if (!ok) {
        why_ = "setting up the namespace with ip failed";
        return;
    }
    ready_ = true;
}

NetworkNamespace::~NetworkNamespace() {
    if (created_) {
        shell("ip netns del " + name_);
    }
}

bool NetworkNamespace::ip(const std::string& arguments) const {
    return shell("ip -n " + name_ + " " + arguments);
}

bool NetworkNamespace::exec(const std::string& command) const {
    return shell("ip netns exec " + name_ + " " + command);
}

bool NetworkNamespace::sysctl(const std::string& key, const std::string& value) const {
    return shell("ip netns exec " + name_ + " sysctl -q -w " + key + "='" + value + "'");
}

void NetworkNamespace::run(const std::function<void()>& work) const {
    std::string failure;
    // setns moves only the calling thread, so the change ends with this one. failure needs no
    // lock, being read after the join.
    std::thread thread([&] {
        int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            failure = "entering the namespace failed";
        } else {
            work();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    });
    thread.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

} // namespace test
