#pragma once

#include <cstdint>

// Why an Available result is only just good enough. A degraded result still
// counts as up everywhere. The integers are stored in the database, so they
// never change.
enum class Degradation : std::uint8_t {
    None = 0,
    Loss = 1,
    Slow = 2,
    CertificateExpiring = 3,
    TextMissing = 4,
};

// Any stored integer read back: values this program does not know are None.
constexpr Degradation degradationFromInt(std::int64_t value) {
    return value >= 0 && value <= static_cast<std::int64_t>(Degradation::TextMissing)
               ? static_cast<Degradation>(value)
               : Degradation::None;
}
