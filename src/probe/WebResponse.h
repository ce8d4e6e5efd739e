#pragma once

#include "model/ProbeResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The start of an HTTP response as read by a web probe, and its
// classification by the status code of the first line. At most kMaxRead
// bytes are read however much the server sends, and only the first line of
// them is kept: the status line is all that matters, and thousands of
// probes in flight each hold no more than it.
class WebResponse {
public:
    static constexpr std::size_t kMaxRead = std::size_t{64} * 1024;
    static constexpr std::size_t kReadChunk = 4096;

    // Counts `bytes` as read, up to the cap, and keeps them while the first
    // line has not ended.
    void append(std::string_view bytes);
    bool full() const { return received_ >= kMaxRead; }
    // How many bytes the next read should ask for: a chunk, or less near the cap.
    std::size_t nextReadSize() const;
    // The response up to the end of its first line (the line end included).
    const std::string& text() const { return text_; }
    std::size_t received() const { return received_; }

    // Available when the code is `expectedStatus`; otherwise Available,
    // Refused (4xx) or Error (5xx, or no readable status code) by the code.
    ProbeResult classify(std::int64_t latencyUs, std::int32_t expectedStatus = 200) const;

private:
    std::string text_;
    std::size_t received_ = 0;
    bool firstLineEnded_ = false;
};

// The request line and headers of a web probe's "GET /" with `host` as the
// Host header.
std::string webRequest(const std::string& host);

// The Host header of a probe of `host` on `port`: a name or an IPv4 address
// unchanged and without the port; an IPv6 address in brackets, followed by
// the port unless it is the scheme's `defaultPort` ("[2001:db8::1]:8443").
std::string webHost(const std::string& host, std::uint16_t port, std::uint16_t defaultPort);
