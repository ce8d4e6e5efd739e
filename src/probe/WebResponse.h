#pragma once

#include "model/ProbeResult.h"
#include "probe/BodySearch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The start of an HTTP response as read by a web probe, and its
// classification by the status code of the first line. At most kMaxRead
// bytes are read however much the server sends, and only the first line of
// them is kept: the status line is all that matters, and thousands of
// probes in flight each hold no more than it. With an expected text, the
// first 64 KB of the body are searched for it as they arrive (BodySearch),
// the head not counted, and reading stops once it is found.
class WebResponse {
public:
    static constexpr std::size_t kMaxRead = std::size_t{64} * 1024;
    static constexpr std::size_t kReadChunk = 4096;

    // `expectedText` empty: the status line alone decides.
    explicit WebResponse(const std::string& expectedText = {});

    // Counts `bytes` as read, up to the cap, and keeps them while the first
    // line has not ended.
    void append(std::string_view bytes);
    // Nothing more needs reading.
    bool full() const;
    // How many bytes the next read should ask for: a chunk, or less near the cap.
    std::size_t nextReadSize() const;
    // The response up to the end of its first line (the line end included).
    const std::string& text() const { return text_; }
    std::size_t received() const { return received_; }

    // Available when the code is `expectedStatus`; otherwise Available,
    // Refused (4xx) or Error (5xx, or no readable status code) by the code.
    // The code is the result's httpStatus; an Available result whose body
    // lacked the expected text is marked textMissing.
    ProbeResult classify(std::int64_t latencyUs, std::int32_t expectedStatus = 200) const;

private:
    std::optional<BodySearch> search_;
    std::string text_;
    std::size_t received_ = 0;
    bool firstLineEnded_ = false;
};

// The request line and headers of a web probe's GET of `path` (the request
// target, query included) with `host` as the Host header.
std::string webRequest(const std::string& host, const std::string& path = "/");

// Whether `path` may go into a request line: it starts with "/" and holds
// no space, control character or DEL.
bool isRequestTarget(std::string_view path);

// The Host header of a probe of `host` on `port`: a name or an IPv4 address
// unchanged and without the port; an IPv6 address in brackets, followed by
// the port unless it is the scheme's `defaultPort` ("[2001:db8::1]:8443").
std::string webHost(const std::string& host, std::uint16_t port, std::uint16_t defaultPort);
