#pragma once

#include "support/LoopbackServers.h"

#include <mutex>
#include <string>
#include <vector>

namespace test {

// An HTTP receiver on loopback that records each request (head and body) and answers with the
// next of its scripted statuses, the last one repeated.
class WebhookReceiver {
public:
    struct Received {
        std::string head;
        std::string body;
    };

    // Each answer is a status code; a 3xx is sent with `location` as its Location header.
    explicit WebhookReceiver(std::vector<int> statuses, std::string location = "");

    std::uint16_t port() const { return server_.port(); }
    std::vector<Received> received() const;
    std::string url(const std::string& path = "/hook") const;

private:
    void handle(int fd, const std::atomic<bool>& stopping);

    std::vector<int> statuses_;
    std::string location_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    StreamServer server_; // last: its threads use the members above
};

} // namespace test
