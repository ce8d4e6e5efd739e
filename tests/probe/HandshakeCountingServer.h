#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace test {

// The HTTPS server of handshake_server.py (Python's ssl module, with its
// stock settings) in a process of its own on 127.0.0.1: it answers every
// request with 200 (or holds the connection) and counts how many handshakes
// were full and how many resumed a session.
class HandshakeCountingServer {
public:
    struct Counts {
        int full = 0;
        int resumed = 0;
        int dropped = 0;
    };

    struct Options {
        bool resumption = true; // false: the server issues no session tickets
        bool hold = false;      // true: no answer, the connection held open
    };

    HandshakeCountingServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                            Options options);
    HandshakeCountingServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
        : HandshakeCountingServer(certFile, keyFile, Options{}) {}
    ~HandshakeCountingServer();
    HandshakeCountingServer(const HandshakeCountingServer&) = delete;
    HandshakeCountingServer& operator=(const HandshakeCountingServer&) = delete;

    std::uint16_t port() const { return port_; }
    Counts counts();
    // Closes the next `count` connections before their handshake.
    void dropNext(int count);
    // Presents another certificate from now on; kept sessions still resume.
    void changeCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);

private:
    std::string ask(const std::string& command);
    std::string readLine();

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::string buffered_;
    std::uint16_t port_ = 0;
};

} // namespace test
