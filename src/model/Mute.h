#pragma once

#include <cstdint>
#include <string>

// What a mute silences.
enum class MuteScope {
    Host = 0,
    Group = 1,
    All = 2,
};

// No sound and no notification for a host, a group or everything, until a time or until unmuted.
// Probing and recording go on.
struct Mute {
    MuteScope scope = MuteScope::Host;
    std::string name;       // the hostname or the group; empty for everything
    std::int64_t until = 0; // Unix seconds; 0: until unmuted

    bool operator==(const Mute&) const = default;
};
