#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A failing host someone has seen to: it raises no alarm until it has recovered, unless one of
// its other services fails meanwhile.
struct Acknowledgement {
    std::string hostname;
    std::vector<std::string> services; // those failing when it was acknowledged
    std::int64_t at = 0;

    bool operator==(const Acknowledgement&) const = default;
};
