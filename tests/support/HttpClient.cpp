/*
 * Sends one HTTP request over a fresh loopback connection and collects the raw answer as text. A
 * separate step checks the status line and cuts out the body, and the GET helper chains the two.
 * Failing to connect or send gives an empty response, which then counts as no body.
 */
#include "support/HttpClient.h"

#include "probe/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>

namespace test {

std::string httpRequest(std::uint16_t port, const std::string& method, const std::string& path,
                        const std::string& headers) {
    const Socket socket = Socket::open(AF_INET, SOCK_STREAM);
    if (!socket.valid()) {
        return "";
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return "";
    }
    // "Connection: close" asks the server to hang up after answering, which is what ends the read
    // loop below.
    const std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
    // A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error instead of
    // a SIGPIPE that would kill the test program.
    if (::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return "";
    }
    std::string response;
    std::array<char, 65536> buffer{};
    ssize_t n = 0;
    while ((n = ::recv(socket.fd(), buffer.data(), buffer.size(), 0)) > 0) {
        response.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return response;
}

std::optional<std::string> okBody(const std::string& response) {
    // rfind from position 0 matches at the very start only.
    if (response.rfind("HTTP/1.1 200", 0) != 0 && response.rfind("HTTP/1.0 200", 0) != 0) {
        return std::nullopt;
    }
    const std::size_t end = response.find("\r\n\r\n");
    // Skips the four bytes of the blank line. A 200 without one gives an empty body, not nullopt.
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

std::optional<std::string> httpGet(std::uint16_t port, const std::string& path) {
    return okBody(httpRequest(port, "GET", path));
}

} // namespace test
