#pragma once

#include "probe/Resolution.h"

#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;

// Why a probe failed, in the words its details carry ("connection refused", "HTTP 503 Service
// Unavailable", "no answer within 5 s"). The texts are English, as the log is: they are stored
// with each result and shown as they stand in the cell, the statistics, the CSV and the log.
class FailureReason {
public:
    // A failed connect or a socket error (an errno value).
    static std::string socketError(int error);
    // Nothing came back before the probe's time limit.
    static std::string noAnswer(std::int32_t timeoutMs);
    // The host's name could not be looked up.
    static std::string nameLookup(Resolution::Outcome outcome);
    // Has the TLS connection write into `sink` why the server's certificate was refused while it
    // is verified (the connection keeps its verification mode). `sink` must outlive the handshake.
    static void watchCertificate(ssl_st* ssl, std::string* sink);
    // A TLS handshake that failed: what the certificate watch wrote when it wrote something
    // ("certificate expired on 2026-12-31", "certificate untrusted: issuer …, subject …"), else the
    // TLS library's own reason.
    static std::string tlsHandshake(const std::string& certificateReason);
    // A web answer's status line: "HTTP 503 Service Unavailable". The standard reason phrase of
    // the code; for a code without one, the server's own when it is printable.
    static std::string httpStatus(std::int32_t code, std::string_view serverPhrase);
    // The standard reason phrase of an HTTP status code, empty for an unknown one.
    static std::string_view httpPhrase(std::int32_t code);
};
