#pragma once

#include "metrics/ListenAddress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class MetricsBoard;
struct WebConfig;

// Serves the board as Prometheus's text format on http://ADDRESS:PORT/metrics
// (https:// with a web configuration that names a certificate), from
// construction to destruction, on a thread of its own.
//
// The thread runs one event loop over non-blocking sockets, so a connection
// that sends nothing or sends slowly holds no worker: a request must be whole
// within 5 s of its first byte and its head within 8 KB, an idle keep-alive
// connection is closed after 5 s, and of at most 1,024 connections the one
// idle longest is closed to admit a new one. Requests on one connection
// (keep-alive, pipelined) are answered in their order.
class MetricsExposer {
public:
    // Binds at once. Throws std::runtime_error with a complete English
    // message when the address cannot be bound (taken, or not this host's)
    // or the web configuration's certificate or key cannot be used. Logs a
    // warning when the address is not a loopback one.
    MetricsExposer(const ListenAddress& listen, std::shared_ptr<const MetricsBoard> board,
                   const WebConfig* webConfig = nullptr);
    ~MetricsExposer();
    MetricsExposer(const MetricsExposer&) = delete;
    MetricsExposer& operator=(const MetricsExposer&) = delete;

    // The port bound (the system's choice when 0 was asked for).
    std::uint16_t port() const { return port_; }
    // "http://ADDRESS:PORT/metrics" ("https://" with TLS)
    std::string url() const;

private:
    class Server;

    ListenAddress listen_;
    std::uint16_t port_ = 0;
    bool tls_ = false;
    std::unique_ptr<Server> server_;
    std::thread thread_;
};
