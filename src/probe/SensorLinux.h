#pragma once

#include "probe/ProbeContext.h"
#include "probe/Resolver.h"
#include "probe/Sensor.h"

#include <functional>
#include <memory>

struct ssl_ctx_st;

// The sensor on POSIX sockets, ICMP echo sockets and OpenSSL. It holds one TLS
// client context (null when it could not be made), which trusts the system's
// certificate store (or the file and folder named by SSL_CERT_FILE and
// SSL_CERT_DIR) and verifies the peer and its host name, and the TLS sessions
// its HTTPS probes resume (TlsSessionCache). Every probe owns its socket, TLS
// connection and buffers, so all threads may probe at once.
//
// A probe's host is a name, or an IPv4 or IPv6 address. The lookup, the
// connection and the exchange share the probe's one time limit; a name's
// addresses are tried by Happy Eyeballs (ProbeTask), in the order the system
// prefers, until one answers. At most 64 KiB of a web response is read.
//
// Each blocking operation runs its probe on an event loop of the calling
// thread (its sockets belong to that thread's network namespace); the
// runner it makes (a ProbeEngine) carries thousands of probes on one thread.
class SensorLinux : public Sensor {
public:
    SensorLinux();
    // With the resolver's configuration, clock and cache given, and the clock
    // of the TLS sessions' full handshakes (tests).
    explicit SensorLinux(Resolver::Options resolverOptions,
                         std::function<TlsSessionCache::Clock::time_point()> tlsClock = {});
    ~SensorLinux() override;
    SensorLinux(const SensorLinux&) = delete;
    SensorLinux& operator=(const SensorLinux&) = delete;

    ProbeResult probeIcmp(const std::string& host, std::int32_t timeoutMs) override;
    ProbeResult probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) override;
    ProbeResult probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) override;
    ProbeResult probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                          std::int32_t timeoutMs) override;
    ProbeResult probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                           std::int32_t timeoutMs) override;

    std::unique_ptr<ProbeRunner> makeRunner() override;

    // Any probe with every setting of its request (the echoes, TLS on TCP,
    // the HTTP path and text), on an event loop of the calling thread.
    ProbeResult probe(const ProbeRequest& request) override;

    bool hasTlsContext() const { return context_.tls->get() != nullptr; }
    Resolver& resolver() { return *context_.resolver; }
    TlsSessionCache& tlsSessions() { return *context_.tlsSessions; }

private:
    ProbeContext context_;
};

// Whether this process may open an ICMP socket (the unprivileged datagram
// kind, or a raw one). Without one every ICMP probe ends in Error.
bool icmpSocketsPermitted();

// Starts the socket layer: ignores SIGPIPE for the process, so that a peer
// closing a connection while a probe (or OpenSSL on its behalf) writes to it
// cannot end the program. Safe to call more than once; createSensor calls it.
void startSocketLayer();

// Logs once per process, at WARN, what ICMP probes need when this process may
// not open an ICMP socket. Returns whether ICMP sockets are permitted.
// createSensor calls it.
bool warnOnceIfIcmpNotPermitted();
