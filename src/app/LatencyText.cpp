/*
 * Turns microseconds into a short millisecond figure with fewer decimals as it grows. The text and
 * the numeric form both use rounded, so their digits agree; the local variant only swaps the
 * separator. Both reject negative input first, since the rounding assumes values from zero up.
 */
#include "app/LatencyText.h"

#include "app/Translator.h"

namespace {

struct Rounded {
    std::int64_t units; // the figure in 1/`scale` milliseconds
    std::int64_t scale; // 100, 10 or 1
};

std::int64_t roundedDivision(std::int64_t value, std::int64_t divisor) {
    return (value + divisor / 2) / divisor;
}

Rounded rounded(std::int64_t us) {
    // The limit is tested after rounding: 994 µs gives 99 hundredths, "0.99 ms", while 995 gives
    // 100 and moves on to tenths, "1.0 ms".
    if (const std::int64_t hundredths = roundedDivision(us, 10); hundredths < 100) {
        return {hundredths, 100};
    }
    if (const std::int64_t tenths = roundedDivision(us, 100); tenths < 1000) {
        return {tenths, 10};
    }
    return {roundedDivision(us, 1000), 1};
}

} // namespace

std::string latencyText(std::int64_t latencyUs, std::string_view decimalSeparator) {
    if (latencyUs < 0) {
        return "-";
    }
    const Rounded r = rounded(latencyUs);
    std::string text = std::to_string(r.units / r.scale);
    if (r.scale > 1) {
        // For 40 µs, 4 % 100 + 100 is 104, and dropping the "1" leaves "04".
        const std::string fraction =
            std::to_string(r.units % r.scale + r.scale); // a leading 1 keeps the zeros
        text += decimalSeparator;
        text += fraction.substr(1);
    }
    return text + " ms";
}

std::string localDecimalSeparator() {
    constexpr std::string_view kKey = "format.decimal_separator";
    std::string separator = Translator::instance().translate(kKey);
    // Without language files the translator hands back the key itself.
    const bool usable = !separator.empty() && separator.size() <= 4 && separator != kKey;
    return usable ? separator : std::string(".");
}

std::string localLatencyText(std::int64_t latencyUs) {
    return latencyText(latencyUs, localDecimalSeparator());
}

double latencyMilliseconds(std::int64_t latencyUs) {
    if (latencyUs < 0) {
        return -1.0;
    }
    const Rounded r = rounded(latencyUs);
    return static_cast<double>(r.units) / static_cast<double>(r.scale);
}
