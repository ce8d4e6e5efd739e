#include "probe/SensorLinux.h"

#include "app/Logger.h"
#include "probe/IcmpEcho.h"
#include "probe/ProbeEngine.h"
#include "probe/ProbeLoop.h"
#include "probe/Resolver.h"

#include <csignal>

SensorLinux::SensorLinux() : SensorLinux(Resolver::Options{}) {}

SensorLinux::SensorLinux(Resolver::Options resolverOptions,
                         std::function<TlsSessionCache::Clock::time_point()> tlsClock) {
    context_.resolver = std::make_shared<Resolver>(std::move(resolverOptions));
    context_.tls = std::make_shared<TlsClientContext>();
    context_.tlsSessions = std::make_shared<TlsSessionCache>(std::move(tlsClock));
}

SensorLinux::~SensorLinux() = default;

ProbeResult SensorLinux::probe(const ProbeRequest& request) {
    ProbeLoop loop(context_);
    ProbeResult result;
    loop.startProbe(request, [&result](ProbeResult r) { result = std::move(r); });
    loop.runUntilIdle();
    return result;
}

ProbeResult SensorLinux::probeIcmp(const std::string& host, std::int32_t timeoutMs) {
    return probe(ProbeRequest{Protocol::ICMP, host, 0, 200, timeoutMs});
}

ProbeResult SensorLinux::probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    return probe(ProbeRequest{Protocol::TCP, host, port, 200, timeoutMs});
}

ProbeResult SensorLinux::probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    return probe(ProbeRequest{Protocol::UDP, host, port, 200, timeoutMs});
}

ProbeResult SensorLinux::probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                   std::int32_t timeoutMs) {
    return probe(ProbeRequest{Protocol::HTTP, host, port, expectedStatus, timeoutMs});
}

ProbeResult SensorLinux::probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                    std::int32_t timeoutMs) {
    return probe(ProbeRequest{Protocol::HTTPS, host, port, expectedStatus, timeoutMs});
}

std::unique_ptr<ProbeRunner> SensorLinux::makeRunner() {
    return std::make_unique<ProbeEngine>(context_);
}

void startSocketLayer() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<Sensor> createSensor() {
    startSocketLayer();
    // The sensor is made without ICMP sockets too (its ICMP probes then end
    // in Error); the user learns once, at start-up, what they need.
    warnOnceIfIcmpNotPermitted();
    return std::make_unique<SensorLinux>();
}

bool icmpSocketsPermitted() {
    IcmpEcho::SocketKind kind;
    // Only an IPv4 socket is tried. The kind is an output the call requires and is not read here;
    // the socket itself is a temporary, gone when the statement ends.
    return IcmpEcho::openSocket(AF_INET, kind).valid();
}

bool warnOnceIfIcmpNotPermitted() {
    // The static is initialised once even when several threads arrive together. Later calls return
    // the stored answer, so a permission granted while the process runs is not noticed here.
    static const bool permitted = [] {
        bool ok = icmpSocketsPermitted();
        if (!ok) {
            logMessage(LogLevel::WARN,
                       "Probe sensor: ICMP probes need the net.ipv4.ping_group_range setting to include the "
                       "user's group, or the CAP_NET_RAW capability; every ICMP probe will end in an error");
        }
        return ok;
    }();
    return permitted;
}
