#pragma once

#include "model/Service.h"
#include "probe/Deadline.h"
#include "probe/ProbeAttempt.h"
#include "probe/ReceiveStamp.h"
#include "probe/Socket.h"
#include "probe/WebResponse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct ssl_st;
struct ssl_ctx_st;
class TlsSessionCache;

// A TCP connection to one address and, for the web probes, the request
// and response on it (through TLS for HTTPS), all non-blocking on the
// loop. The connection is the answer: what follows on it decides the
// outcome. TCP: Available with the handshake's round trip as the kernel
// measured it. HTTP and HTTPS: the response's status line classifies it,
// with the time from the request's send to the kernel's stamp of the first
// bytes of the response (with TLS, of the first record read after the
// request). TCP through TLS: the handshake follows the connection
// with the verification of HTTPS, and the check is Available with the
// connection's round trip once it completes. Whenever a handshake completed
// the result carries the earliest notAfter of the chain the server presented.
class StreamAttempt : public ProbeAttempt {
public:
    struct Web {
        std::string request;
        std::string host; // what the certificate must match (HTTPS)
        std::int32_t expectedStatus = 200;
        ssl_ctx_st* tls = nullptr;
        // The sessions to resume (HTTPS); none when null.
        TlsSessionCache* sessions = nullptr;
        std::uint16_t port = 0;
        bool tcpOverTls = false;  // TCP: a TLS handshake follows the connection
        std::string expectedText; // web probes: what the body must hold; empty: none
    };

    StreamAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address, Protocol protocol,
                  Web web);
    ~StreamAttempt() override;

    void begin() override;
    ProbeResult atDeadline() override;
    void cancel() override;

private:
    enum class Phase { Connecting, Sending, Receiving, TlsHandshake, TlsWriting, TlsReading, Over };
    struct TlsFree {
        void operator()(ssl_st* ssl) const;
    };

    void onEvents(std::uint32_t events);
    void connected();
    void sendRequest();
    void receiveResponse();
    void startTls();
    // A handshake that offered a kept session failed: the session goes, and
    // a new connection makes a full handshake within the same time limit.
    void retryWithFullHandshake();
    void stepTls();
    bool waitFor(std::uint32_t events);
    // Notes when the request leaves (its first byte), once.
    void requestLeaving();
    // Reads into `chunk`, noting the arrival of the response's first bytes.
    ssize_t readResponse(char* chunk, std::size_t size);
    // Looks at the next bytes under TLS for their arrival stamp.
    void peekArrival();
    std::int64_t responseLatencyUs() const;
    // Notes the end of the certificates of the completed handshake.
    void noteCertificate();
    // TCP through TLS: the handshake completed, which is the outcome.
    void finishHandshakeOnly();
    // Ends with the response read so far, classified.
    void finishResponse();
    void fail(ProbeStatus status, std::string details = {});
    void close();

    const Protocol protocol_;
    Web web_;
    Socket socket_;
    Phase phase_ = Phase::Connecting;
    Deadline::Clock::time_point started_;
    std::optional<ReceiveStamp::Sent> requestSent_;
    std::optional<std::int64_t> firstBytesUs_;
    std::optional<std::int64_t> peekedUs_;
    std::size_t sent_ = 0;
    WebResponse response_;
    std::unique_ptr<ssl_st, TlsFree> ssl_;
    bool offeredSession_ = false;
    bool handshakeDone_ = false;
    bool fullHandshakeOnly_ = false;
    std::int64_t connectLatencyUs_ = -1;   // TCP through TLS: the connection's round trip
    std::int64_t certificateNotAfter_ = 0; // Unix seconds; 0 before a handshake
    // Why the server's certificate was refused, written while the handshake verifies it.
    std::string certificateRefusal_;
};
