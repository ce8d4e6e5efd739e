#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

// One (hostname, service name) pair: the key of a result, of an outage and of a list cell.
using OutageKey = std::pair<std::string, std::string>;

// Hash of a key, for the tables of a whole list's results (thousands of hosts share long name
// prefixes, which makes ordered comparisons slow).
struct OutageKeyHash {
    std::size_t operator()(const OutageKey& key) const {
        const std::size_t h = std::hash<std::string>()(key.first);
        return h ^ (std::hash<std::string>()(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
