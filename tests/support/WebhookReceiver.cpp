/*
 * Records HTTP requests and answers them from a script of statuses. StreamServer runs handle() on
 * a worker thread for each connection; it gathers head and body, stores them, and picks the status
 * by how many requests are stored by then. Storing and counting share one lock, so simultaneous
 * requests take different places in the script.
 */
#include "support/WebhookReceiver.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>

namespace test {

WebhookReceiver::WebhookReceiver(std::vector<int> statuses, std::string location)
    : statuses_(std::move(statuses)), location_(std::move(location)),
      server_([this](int fd, const std::atomic<bool>& stopping) { handle(fd, stopping); }) {}

std::vector<WebhookReceiver::Received> WebhookReceiver::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string WebhookReceiver::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void WebhookReceiver::handle(int fd, const std::atomic<bool>& stopping) {
    std::string data;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    char buffer[8192];
    while (!stopping && std::chrono::steady_clock::now() < until) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // `want` is the full request size: with the blank line found at 120 and a length
                // of 30 it is 120 + 4 + 30 = 154. The 16 skips "Content-Length: ", matched in
                // exactly this spelling.
                const auto at = data.find("Content-Length: ");
                want = headEnd + 4 +
                       (at != std::string::npos && at < headEnd
                            ? std::strtoul(data.c_str() + at + 16, nullptr, 10)
                            : 0);
            }
        }
        if (headEnd != std::string::npos && data.size() >= want) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (headEnd == std::string::npos) {
        return;
    }
    int status = 0;
    {
        std::lock_guard lock(mutex_);
        // The head keeps the line end of its last header; the body starts after the blank line.
        received_.push_back({data.substr(0, headEnd + 2), data.substr(headEnd + 4)});
        // With statuses {500, 200}, requests one, two and three use indexes 0, 1 and 1. The script
        // must not be empty, or the subtraction wraps.
        const std::size_t index = std::min(received_.size(), statuses_.size()) - 1;
        status = statuses_[index];
    }
    std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n";
    if (status >= 300 && status < 400) {
        answer += "Location: " + location_ + "\r\n";
    }
    answer += "\r\n";
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}

} // namespace test
