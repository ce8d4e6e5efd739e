#pragma once

#include "probe/Resolver.h"
#include "probe/Sensor.h"

#include <memory>

struct ssl_ctx_st;

// The sensor on POSIX sockets, ICMP echo sockets and OpenSSL. It holds one TLS
// client context (null when it could not be made), which trusts the system's
// certificate store (or the file and folder named by SSL_CERT_FILE and
// SSL_CERT_DIR) and verifies the peer and its host name. Every probe owns its
// socket, TLS connection and buffers, so all threads may probe at once.
//
// A probe's host is a name, or an IPv4 or IPv6 address. The lookup, the
// connection and the exchange share the probe's one time limit; a name's
// addresses are tried in the order the system prefers until one answers. At
// most 64 KiB of a web response is kept.
class SensorLinux : public Sensor {
public:
    SensorLinux();
    // With the resolver's configuration, clock and cache given (tests).
    explicit SensorLinux(Resolver::Options resolverOptions);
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

    bool hasTlsContext() const { return tlsContext_ != nullptr; }
    Resolver& resolver() { return resolver_; }

private:
    struct TlsContextFree {
        void operator()(ssl_ctx_st* context) const;
    };
    std::unique_ptr<ssl_ctx_st, TlsContextFree> tlsContext_;
    Resolver resolver_;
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
