#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A latency in microseconds as people read it: two decimals below a
// millisecond ("0.04 ms"), one below 100 ms ("12.3 ms"), whole milliseconds
// above ("123 ms"). The precision follows the rounded figure, so 999.7 µs
// reads "1.0 ms" and not "1.00 ms". A negative latency (none) is "-".
std::string latencyText(std::int64_t latencyUs, std::string_view decimalSeparator = ".");

// The same in the number format of the selected language ("0,04 ms").
std::string localLatencyText(std::int64_t latencyUs);
// The selected language's decimal separator ("." or ",").
std::string localDecimalSeparator();

// The latency in milliseconds with the digits latencyText shows (0.04,
// 12.3, 123), for figures that scripts read; negative: none.
double latencyMilliseconds(std::int64_t latencyUs);
