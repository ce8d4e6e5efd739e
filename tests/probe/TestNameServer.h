#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// A DNS server on UDP port 53 of `address` in the calling thread's network
// namespace (make it inside a test's own namespace: port 53 needs root and
// must not clash with the machine's). It answers A, AAAA and PTR questions for
// the names it knows, NXDOMAIN for the others, or, when Silent, never
// answers. It counts every question it receives by name and type.
class TestNameServer {
public:
    enum class Mode { Answer, Silent };
    static constexpr std::uint16_t kTypeA = 1;
    static constexpr std::uint16_t kTypeAaaa = 28;
    static constexpr std::uint16_t kTypePtr = 12;

    struct Record {
        std::vector<std::string> ipv4;
        std::vector<std::string> ipv6;
        std::uint32_t ttl = 60;
    };

    explicit TestNameServer(Mode mode, std::map<std::string, Record> records = {},
                            const std::string& address = "127.0.0.1");
    ~TestNameServer();
    TestNameServer(const TestNameServer&) = delete;
    TestNameServer& operator=(const TestNameServer&) = delete;

    // Answers PTR questions for `question` (such as "4.3.2.1.in-addr.arpa") with `name`.
    void addPointer(const std::string& question, const std::string& name);

    int questions(const std::string& name, std::uint16_t type) const;
    int questions() const;

private:
    void serve();
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& query);

    Mode mode_;
    std::map<std::string, Record> records_;
    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::uint16_t>, int> counts_;
    int total_ = 0;
    std::map<std::string, std::string> pointers_; // under mutex_
    std::thread thread_;
};

} // namespace test
