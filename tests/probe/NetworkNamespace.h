#pragma once

#include <functional>
#include <string>

namespace test {

// A private network namespace for probes that need a silent or unreachable
// peer. Inside it: loopback, and a veth pair whose end "va" holds
// 10.213.0.1/24. On that subnet 10.213.0.2 to 10.213.0.17 have neighbour
// entries, so packets to them leave and are dropped unanswered; every other
// address there finds no neighbour and becomes "host unreachable" after a
// short address-resolution attempt. 10.214.0.0/16 has no route at all;
// every address of 10.215.0.0/16 is silent (routed through 10.213.0.2).
// IPv6 alike: "va" holds 2001:db8:213::1/64 (a documentation prefix, so
// that the address order prefers it to IPv4, as a global address), with
// 2001:db8:213::2 to ::9 silent, every other address there unreachable, and
// no route to 2001:db8:214::/64.
// Nothing in it reaches beyond this machine. Needs root; `ready()` is false
// (with `why()` telling) when it could not be made.
class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool ready() const { return ready_; }
    // Its name, for "ip netns exec NAME" and "ip -n NAME".
    const std::string& name() const { return name_; }
    const std::string& why() const { return why_; }

    // Sets a sysctl inside the namespace.
    bool sysctl(const std::string& key, const std::string& value) const;
    // Runs a shell command line inside the namespace ("nft add table inet t");
    // true when it succeeded.
    bool exec(const std::string& command) const;

    // Runs `work` on a thread that has entered the namespace, and waits for
    // it. Sockets made there belong to the namespace.
    void run(const std::function<void()>& work) const;

private:
    bool ip(const std::string& arguments) const;

    std::string name_;
    bool created_ = false;
    bool ready_ = false;
    std::string why_;
};

} // namespace test
