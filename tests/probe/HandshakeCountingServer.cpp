/*
 * Runs a Python HTTPS server as a child process and steers it over two pipes, one to its input and
 * one from its output. The constructor forks, starts the script and waits for its first line, the
 * port. After that each command is one line answered by one line, and reading that answer before
 * the next command keeps the two in step. Nothing locks the pipes or the buffer, so calls must not
 * overlap.
 */
#include "HandshakeCountingServer.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace test {

namespace {

const char* const kScript = VORNELSTEAD_SOURCE_DIR "/tests/probe/handshake_server.py";

} // namespace

HandshakeCountingServer::HandshakeCountingServer(const std::filesystem::path& certFile,
                                                 const std::filesystem::path& keyFile, Options options) {
    int in[2];
    int out[2];
    // Close-on-exec keeps the raw pipe ends out of the Python process; the copies dup2 makes on
    // its input and output lack the flag and stay open. If the child kept its own copy of the
    // writing end, it would not see its input end when the destructor closes ours.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("handshake server: no pipes");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<const char*> arguments{"python3", kScript, certFile.c_str(), keyFile.c_str()};
        if (!options.resumption) {
            arguments.push_back("--no-resumption");
        }
        if (options.hold) {
            arguments.push_back("--hold");
        }
        // execvp finds the end of the list by this null pointer.
        arguments.push_back(nullptr);
        ::execvp("python3", const_cast<char* const*>(arguments.data()));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    if (pid_ < 0) {
        throw std::runtime_error("handshake server: no process");
    }
    // Blocks until the server prints its port. If Python cannot be started, the child exits, the
    // pipe closes and readLine throws.
    port_ = static_cast<std::uint16_t>(std::stoi(readLine()));
}

HandshakeCountingServer::~HandshakeCountingServer() {
    ::close(toServer_); // the server ends at the end of its input
    ::close(fromServer_);
    // kill with a pid of -1 would signal every process the user may signal. The wait afterwards
    // reaps the child, so no zombie stays behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

HandshakeCountingServer::Counts HandshakeCountingServer::counts() {
    Counts c;
    const std::string line = ask("counts");
    // sscanf returns how many numbers it filled in: "full=1 resumed=2 dropped=0" gives 3, and
    // anything less means the line has another form.
    if (std::sscanf(line.c_str(), "full=%d resumed=%d dropped=%d", &c.full, &c.resumed, &c.dropped) != 3) {
        throw std::runtime_error("handshake server: unexpected answer " + line);
    }
    return c;
}

void HandshakeCountingServer::dropNext(int count) {
    // The answer holds nothing of use but has to be read: left in the pipe, it would be taken for
    // the answer to the next command.
    ask("drop " + std::to_string(count));
}

void HandshakeCountingServer::changeCertificate(const std::filesystem::path& certFile,
                                                const std::filesystem::path& keyFile) {
    ask("cert " + certFile.string() + " " + keyFile.string());
}

std::string HandshakeCountingServer::ask(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(toServer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("handshake server: cannot write to it");
    }
    return readLine();
}

// One line of the server's output, within 10 s.
std::string HandshakeCountingServer::readLine() {
    for (;;) {
        // A read may bring part of a line or more than one. What follows the line end stays in the
        // buffer for the next call, which may then return without reading.
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        pollfd ready{fromServer_, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1) {
            throw std::runtime_error("handshake server: no answer");
        }
        char chunk[256];
        const ssize_t n = ::read(fromServer_, chunk, sizeof chunk);
        if (n <= 0) {
            throw std::runtime_error("handshake server: ended");
        }
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace test
