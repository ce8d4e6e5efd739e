#include "ui/windows/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

struct HostLookup::State {
    std::mutex mutex;
    std::optional<std::string> answer;
};

std::string resolveHostAddress(const std::string& hostname) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostname.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* address = nullptr;
    if (found->ai_family == AF_INET) {
        address = &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    } else if (found->ai_family == AF_INET6) {
        address = &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr;
    }
    if (address == nullptr || ::inet_ntop(found->ai_family, address, text.data(), text.size()) == nullptr) {
        return {};
    }
    return std::string(text.data());
}

HostLookup::HostLookup(const std::string& hostname, HostResolver resolver)
    : state_(std::make_shared<State>()) {
    // Detached: the resolver may block for many seconds and cannot be
    // stopped; the shared state outlives whichever side ends first.
    std::thread([state = state_, hostname, resolver = std::move(resolver)] {
        std::string address = resolver(hostname);
        std::lock_guard lock(state->mutex);
        state->answer = std::move(address);
    }).detach();
}

HostLookup::~HostLookup() = default;

std::optional<std::string> HostLookup::answer() const {
    std::lock_guard lock(state_->mutex);
    return state_->answer;
}
