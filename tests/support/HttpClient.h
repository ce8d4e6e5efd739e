#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A plain HTTP client for the metrics endpoints the tests and benchmarks
// start on this machine's loopback.
namespace test {

// The whole response to one request to 127.0.0.1:`port`, read until the
// server closes the connection; "" when nothing accepts it. `headers` are
// extra header lines, each ending in "\r\n".
std::string httpRequest(std::uint16_t port, const std::string& method, const std::string& path,
                        const std::string& headers = "");

// The body of a "200" response; nothing for any other status or for no
// response at all.
std::optional<std::string> okBody(const std::string& response);

// The body of GET `path`, when the answer is "200".
std::optional<std::string> httpGet(std::uint16_t port, const std::string& path);

} // namespace test
