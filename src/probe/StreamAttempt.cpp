#include "probe/StreamAttempt.h"

#include "probe/CertificateExpiry.h"
#include "probe/FailureReason.h"
#include "probe/ProbeLoop.h"
#include "probe/TlsSessionCache.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/epoll.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>

namespace {

ProbeStatus statusOf(ConnectOutcome outcome) {
    switch (outcome) {
    case ConnectOutcome::Connected:
        return ProbeStatus::Available;
    case ConnectOutcome::TimedOut:
        return ProbeStatus::Timeout;
    case ConnectOutcome::Refused:
        return ProbeStatus::Refused;
    case ConnectOutcome::Failed:
        break;
    }
    return ProbeStatus::Error;
}

// Tells the TLS connection what the certificate must match: an address
// literal by its address (an IP entry of the certificate, and no server name
// indication, which carries names only), a name by its name, also sent as
// the server name indication.
bool setPeerIdentity(SSL* ssl, const std::string& host) {
    if (std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host)) {
        // text() drops brackets, so a host of "[2001:db8::1]" is matched as "2001:db8::1".
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), literal->text().c_str()) == 1;
    }
    return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

// An interrupted call counts as not ready: nothing was transferred, and the step is taken again on
// the next event.
bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The handshake's round trip as the kernel measured it (SYN to SYN-ACK),
// which a loop busy with other probes cannot delay; -1 when it has none.
std::int64_t handshakeRoundTripUs(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_rtt) + sizeof info.tcpi_rtt || info.tcpi_rtt == 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.tcpi_rtt);
}

} // namespace

void StreamAttempt::TlsFree::operator()(ssl_st* ssl) const {
    SSL_free(ssl);
}

StreamAttempt::StreamAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address,
                             Protocol protocol, Web web)
    : ProbeAttempt(loop, listener, address), protocol_(protocol), web_(std::move(web)),
      response_(web_.expectedText) {}

StreamAttempt::~StreamAttempt() {
    close();
}

void StreamAttempt::begin() {
    socket_ = ProbeLoop::openSocket(address_.family(), SOCK_STREAM | SOCK_NONBLOCK);
    if (!socket_.valid()) {
        end(ProbeResult{ProbeStatus::Error, -1, "cannot open a socket: " + FailureReason::socketError(errno)},
            false);
        return;
    }
    started_ = Deadline::Clock::now();
    if (::connect(socket_.fd(), address_.get(), address_.length()) == 0) {
        connected();
        return;
    }
    if (errno != EINPROGRESS) {
        const int error = errno;
        close();
        end(ProbeResult{statusOf(connectFailure(error)), -1, FailureReason::socketError(error)}, false);
        return;
    }
    waitFor(EPOLLOUT);
}

ProbeResult StreamAttempt::atDeadline() {
    std::optional<ProbeResult> result;
    switch (phase_) {
    case Phase::Connecting:
        result = ProbeResult{ProbeStatus::Timeout, -1, {}};
        break;
    case Phase::Receiving:
    case Phase::TlsReading:
        result = response_.classify(responseLatencyUs(), web_.expectedStatus);
        result->certificateNotAfter = certificateNotAfter_;
        break;
    case Phase::TlsHandshake:
        result = ProbeResult{ProbeStatus::Error, -1, "TLS handshake unfinished at the time limit"};
        break;
    default:
        result = ProbeResult{ProbeStatus::Error, -1, "request unsent at the time limit"};
        break;
    }
    close();
    markOver();
    return *result;
}

void StreamAttempt::cancel() {
    close();
    markOver();
}

bool StreamAttempt::waitFor(std::uint32_t events) {
    // On failure the attempt has already ended through fail, so a caller that gets false must not
    // go on with the socket.
    if (!loop_.watch(socket_.fd(), events, [this](std::uint32_t ready) { onEvents(ready); })) {
        fail(ProbeStatus::Error);
        return false;
    }
    return true;
}

void StreamAttempt::onEvents(std::uint32_t /*events*/) {
    switch (phase_) {
    case Phase::Connecting: {
        // A connection that failed shows up as writable with the error
        // pending on the socket.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket_.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            fail(ProbeStatus::Error);
        } else if (error != 0) {
            fail(statusOf(connectFailure(error)), FailureReason::socketError(error));
        } else {
            connected();
        }
        break;
    }
    case Phase::Sending:
        sendRequest();
        break;
    case Phase::Receiving:
        receiveResponse();
        break;
    case Phase::TlsHandshake:
    case Phase::TlsWriting:
    case Phase::TlsReading:
        stepTls();
        break;
    case Phase::Over:
        break;
    }
}

void StreamAttempt::connected() {
    markAnswered();
    switch (protocol_) {
    case Protocol::HTTP:
        ReceiveStamp::enable(socket_.fd());
        phase_ = Phase::Sending;
        sendRequest();
        break;
    case Protocol::HTTPS:
        ReceiveStamp::enable(socket_.fd());
        startTls();
        break;
    default: {
        std::int64_t latency = handshakeRoundTripUs(socket_.fd());
        if (latency < 0) {
            latency = elapsedUs(started_, Deadline::Clock::now());
        }
        if (web_.tcpOverTls) {
            connectLatencyUs_ = latency;
            startTls();
            break;
        }
        close();
        end(ProbeResult{ProbeStatus::Available, latency, {}}, true);
        break;
    }
    }
}

void StreamAttempt::sendRequest() {
    requestLeaving();
    while (sent_ < web_.request.size()) {
        const ssize_t n =
            ::send(socket_.fd(), web_.request.data() + sent_, web_.request.size() - sent_, MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            waitFor(EPOLLOUT);
            return;
        }
        fail(ProbeStatus::Error, "request not sent: " + FailureReason::socketError(errno));
        return;
    }
    phase_ = Phase::Receiving;
    if (waitFor(EPOLLIN)) {
        receiveResponse();
    }
}

void StreamAttempt::receiveResponse() {
    std::array<char, WebResponse::kReadChunk> chunk;
    while (!response_.full()) {
        const ssize_t n = readResponse(chunk.data(), response_.nextReadSize());
        if (n > 0) {
            response_.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && wouldBlock(errno)) {
            return; // the loop calls again when more arrives
        }
        break; // the peer closed, or the read failed
    }
    finishResponse();
}

void StreamAttempt::startTls() {
    if (web_.tls == nullptr) {
        fail(ProbeStatus::Error, "TLS unavailable");
        return;
    }
    ssl_.reset(SSL_new(web_.tls));
    if (!ssl_ || SSL_set_fd(ssl_.get(), socket_.fd()) != 1 || !setPeerIdentity(ssl_.get(), web_.host)) {
        ERR_clear_error();
        fail(ProbeStatus::Error, "TLS setup failed");
        return;
    }
    certificateRefusal_.clear();
    FailureReason::watchCertificate(ssl_.get(), &certificateRefusal_);
    if (web_.sessions != nullptr && !fullHandshakeOnly_) {
        offeredSession_ = web_.sessions->offer(ssl_.get(), web_.host, web_.port);
    }
    phase_ = Phase::TlsHandshake;
    stepTls();
}

void StreamAttempt::retryWithFullHandshake() {
    web_.sessions->forget(web_.host, web_.port);
    ssl_.reset();
    loop_.unwatch(socket_.fd());
    socket_.reset();
    phase_ = Phase::Connecting;
    offeredSession_ = false;
    fullHandshakeOnly_ = true;
    sent_ = 0;
    begin();
}

// Runs the TLS steps as far as the socket allows; waits for the socket
// whenever OpenSSL asks.
void StreamAttempt::stepTls() {
    std::array<char, WebResponse::kReadChunk> chunk;
    for (;;) {
        ERR_clear_error();
        int result = 0;
        switch (phase_) {
        case Phase::TlsHandshake:
            result = SSL_connect(ssl_.get());
            break;
        case Phase::TlsWriting:
            requestLeaving();
            result = SSL_write(ssl_.get(), web_.request.data(), static_cast<int>(web_.request.size()));
            break;
        case Phase::TlsReading:
            if (response_.full()) {
                finishResponse();
                return;
            }
            peekArrival();
            result = SSL_read(ssl_.get(), chunk.data(), static_cast<int>(response_.nextReadSize()));
            if (result > 0 && !firstBytesUs_) {
                firstBytesUs_ = peekedUs_;
            }
            break;
        default:
            return;
        }
        if (result > 0) {
            if (phase_ == Phase::TlsHandshake) {
                handshakeDone_ = true;
                noteCertificate();
                if (protocol_ == Protocol::TCP) {
                    finishHandshakeOnly();
                    return;
                }
                phase_ = Phase::TlsWriting;
            } else if (phase_ == Phase::TlsWriting) {
                phase_ = Phase::TlsReading;
            } else {
                response_.append(std::string_view(chunk.data(), static_cast<std::size_t>(result)));
            }
            continue;
        }
        switch (SSL_get_error(ssl_.get(), result)) {
        case SSL_ERROR_WANT_READ:
            waitFor(EPOLLIN);
            return;
        case SSL_ERROR_WANT_WRITE:
            waitFor(EPOLLOUT);
            return;
        default: {
            // Read before the error queue is cleared: it may hold the handshake's reason.
            const std::string reason = phase_ == Phase::TlsHandshake
                                           ? FailureReason::tlsHandshake(certificateRefusal_)
                                           : std::string("TLS request failed");
            ERR_clear_error();
            if (phase_ == Phase::TlsReading) {
                finishResponse(); // the peer closed, or the read failed
            } else if (phase_ == Phase::TlsHandshake && offeredSession_) {
                retryWithFullHandshake();
            } else {
                fail(ProbeStatus::Error, reason); // the handshake or the request failed
            }
            return;
        }
        }
    }
}

void StreamAttempt::requestLeaving() {
    if (!requestSent_) {
        requestSent_ = ReceiveStamp::now();
    }
}

ssize_t StreamAttempt::readResponse(char* chunk, std::size_t size) {
    if (firstBytesUs_ || !requestSent_) {
        return ::recv(socket_.fd(), chunk, size, 0);
    }
    // The first read takes one byte, so that its stamp is that of the
    // segment holding the status line and not of a later one read with it.
    std::optional<timespec> stamp;
    const ssize_t n = ReceiveStamp::receive(socket_.fd(), chunk, 1, 0, stamp);
    if (n > 0) {
        firstBytesUs_ = ReceiveStamp::latencyUs(*requestSent_, stamp, Deadline::Clock::now());
    }
    return n;
}

void StreamAttempt::peekArrival() {
    if (firstBytesUs_ || !requestSent_) {
        return;
    }
    char byte = 0;
    std::optional<timespec> stamp;
    if (ReceiveStamp::receive(socket_.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT, stamp) > 0) {
        peekedUs_ = ReceiveStamp::latencyUs(*requestSent_, stamp, Deadline::Clock::now());
    }
}

std::int64_t StreamAttempt::responseLatencyUs() const {
    if (firstBytesUs_) {
        return *firstBytesUs_;
    }
    return elapsedUs(requestSent_ ? requestSent_->steady : started_, Deadline::Clock::now());
}

void StreamAttempt::noteCertificate() {
    // A resumed session holds only the server's own certificate: the chain's
    // figure is the one of the full handshake it resumes.
    if (SSL_session_reused(ssl_.get()) == 1 && web_.sessions != nullptr) {
        certificateNotAfter_ = web_.sessions->earliestNotAfter(web_.host, web_.port);
    }
    if (certificateNotAfter_ == 0) {
        certificateNotAfter_ = CertificateExpiry::earliestNotAfter(ssl_.get());
    }
}

void StreamAttempt::finishHandshakeOnly() {
    ProbeResult result{ProbeStatus::Available, connectLatencyUs_, {}};
    result.certificateNotAfter = certificateNotAfter_;
    close();
    end(std::move(result), true);
}

void StreamAttempt::finishResponse() {
    ProbeResult result = response_.classify(responseLatencyUs(), web_.expectedStatus);
    result.certificateNotAfter = certificateNotAfter_;
    close();
    end(std::move(result), true);
}

void StreamAttempt::fail(ProbeStatus status, std::string details) {
    const bool answered = phase_ != Phase::Connecting;
    ssl_.reset(); // after a failed step OpenSSL must not be asked to shut down
    close();
    end(ProbeResult{status, -1, std::move(details)}, answered);
}

void StreamAttempt::close() {
    phase_ = Phase::Over;
    if (ssl_) {
        // One attempt at a polite close; a peer that does not read it costs nothing.
        // Kept even after a failed read: the handshake verified the peer.
        if (handshakeDone_ && web_.sessions != nullptr) {
            web_.sessions->keep(ssl_.get(), web_.host, web_.port, certificateNotAfter_);
        }
        if (SSL_is_init_finished(ssl_.get())) {
            ERR_clear_error();
            SSL_shutdown(ssl_.get());
        }
        ERR_clear_error();
        ssl_.reset();
    }
    if (socket_.valid()) {
        loop_.unwatch(socket_.fd());
        socket_.reset();
    }
}
