/*
 * Answers DNS questions over UDP from tables held in memory, on one background thread. The
 * constructor binds the socket before it starts the thread, so a question sent right after
 * construction waits in the socket's queue. The thread polls, parses the question, counts it,
 * builds a reply and sends it unless the server is silent. Tests may add pointers and read counts
 * meanwhile, so those share mutex_; records_ doesn't change after construction and is read without
 * it.
 */
#include "TestNameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace test {

namespace {

// DNS numbers go high byte first: 0x8180 becomes 0x81, 0x80. The second cast keeps just the low
// byte.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}

// The question's name in lower case, and the offset just past it; offset 0
// when the name is malformed.
std::pair<std::string, std::size_t> readName(const std::vector<std::uint8_t>& m, std::size_t at) {
    // A name is a run of labels, each after its length byte, closed by a zero. With 1 'A' 1 'b' 0
    // at offset 12, this returns "a.b" and offset 17.
    std::string name;
    while (at < m.size()) {
        const std::size_t length = m[at++];
        if (length == 0) {
            return {name, at};
        }
        // Labels hold at most 63 bytes. The test also turns away compression pointers, whose first
        // byte is 0xC0 or more, and keeps the loop below inside the message.
        if (length > 63 || at + length > m.size()) {
            break;
        }
        if (!name.empty()) {
            name += '.';
        }
        for (std::size_t i = 0; i < length; ++i) {
            // Lookups see only lower case, so the keys of records_ and pointers_ must be lower
            // case, without a final dot.
            name += static_cast<char>(std::tolower(m[at + i]));
        }
        at += length;
    }
    return {{}, 0};
}

} // namespace

TestNameServer::TestNameServer(Mode mode, std::map<std::string, Record> records, const std::string& address)
    : mode_(mode), records_(std::move(records)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // A constructor that throws gets no destructor call, so the socket has to be closed here.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("test name server: cannot bind " + address + ":53");
    }
    thread_ = std::thread([this] { serve(); });
}

TestNameServer::~TestNameServer() {
    stopping_ = true;
    // The loop notices the flag after at most about one 20 ms poll. Joining comes before the
    // close, so the thread can't use a descriptor that is already closed or reused.
    thread_.join();
    ::close(fd_);
}

void TestNameServer::addPointer(const std::string& question, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier name for the same question. An empty name acts as if no pointer had been
    // added.
    pointers_[question] = name;
}

int TestNameServer::questions(const std::string& name, std::uint16_t type) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find({name, type});
    return it == counts_.end() ? 0 : it->second;
}

int TestNameServer::questions() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void TestNameServer::serve() {
    std::vector<std::uint8_t> buffer(1500);
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // The short timeout lets the loop look at stopping_ again; errors such as an interrupted
        // call take the same path.
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Linux may report a datagram as readable and then drop it for a bad checksum. A blocking
        // read would then hang the thread, and the destructor with it.
        ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&peer), &length);
        // Covers a failed read (-1) and anything shorter than the 12-byte DNS header, which
        // answer() copies from without checking.
        if (n < 12) {
            continue;
        }
        const std::vector<std::uint8_t> query(buffer.begin(), buffer.begin() + n);
        // Called in Silent mode too, because the counting happens inside it.
        const std::vector<std::uint8_t> reply = answer(query);
        if (mode_ == Mode::Answer && !reply.empty()) {
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    }
}

std::vector<std::uint8_t> TestNameServer::answer(const std::vector<std::uint8_t>& query) {
    const auto [name, end] = readName(query, 12);
    // Four more bytes, the type and class, must follow the name. A question that fails this is
    // neither counted nor answered.
    if (end == 0 || end + 4 > query.size()) {
        return {};
    }
    const auto type = static_cast<std::uint16_t>((query[end] << 8) | query[end + 1]);
    {
        // Counted before the reply goes out, so a client that has its answer will find the
        // question in the counts.
        std::lock_guard lock(mutex_);
        ++counts_[{name, type}];
        ++total_;
    }
    const auto known = records_.find(name);
    std::vector<std::vector<std::uint8_t>> data;
    std::uint32_t ttl = 0;
    if (known != records_.end()) {
        ttl = known->second.ttl;
    }
    std::string pointer;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = pointers_.find(name); type == kTypePtr && it != pointers_.end()) {
            // Copied while locked, since addPointer may change the entry while the reply is built.
            pointer = it->second;
        }
    }
    if (!pointer.empty()) {
        ttl = 60;
        std::vector<std::uint8_t> encoded;
        std::size_t start = 0;
        while (start < pointer.size()) {
            // Without another dot, find gives npos and min turns it into the end of the text.
            // "a.b" becomes 1 'a' 1 'b', then the closing 0.
            const std::size_t dot = std::min(pointer.find('.', start), pointer.size());
            encoded.push_back(static_cast<std::uint8_t>(dot - start));
            encoded.insert(encoded.end(), pointer.begin() + static_cast<std::ptrdiff_t>(start),
                           pointer.begin() + static_cast<std::ptrdiff_t>(dot));
            start = dot + 1;
        }
        encoded.push_back(0);
        data.push_back(encoded);
    }
    if (known != records_.end()) {
        const bool v6 = type == kTypeAaaa;
        if (type == kTypeA || v6) {
            for (const std::string& text : v6 ? known->second.ipv6 : known->second.ipv4) {
                std::vector<std::uint8_t> bytes(v6 ? 16 : 4);
                ::inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes.data());
                data.push_back(bytes);
            }
        }
    }
    std::vector<std::uint8_t> reply;
    reply.insert(reply.end(), query.begin(), query.begin() + 2); // identifier
    // A known name without data for this type gets 0x8180 and zero answers, which tells a resolver
    // that the name exists; 0x8183 says it doesn't.
    put16(reply,
          known == records_.end() && pointer.empty() ? 0x8183 : 0x8180); // response, RD, RA; NXDOMAIN or not
    put16(reply, 1);
    put16(reply, static_cast<std::uint16_t>(data.size()));
    put16(reply, 0);
    put16(reply, 0);
    // The question is echoed as it was sent, with its own letter case, and not from the lowered
    // name.
    reply.insert(reply.end(), query.begin() + 12, query.begin() + static_cast<std::ptrdiff_t>(end + 4));
    for (const std::vector<std::uint8_t>& rdata : data) {
        // The two top bits mark a compression pointer and the rest is offset 12, where the echoed
        // question starts.
        put16(reply, 0xC00C); // the question's name
        put16(reply, type);
        put16(reply, 1);
        put32(reply, ttl);
        put16(reply, static_cast<std::uint16_t>(rdata.size()));
        reply.insert(reply.end(), rdata.begin(), rdata.end());
    }
    return reply;
}

} // namespace test
