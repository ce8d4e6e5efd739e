// libFuzzer target for the printf-pattern checker of translated texts. The
// first byte chooses up to three arguments (kind and value), the rest is the
// pattern. A pattern that does not fit its arguments must come back as it
// stands; one that fits must format within a bounded size, keep every UTF-8
// character whole, and both forms of the check must agree.
#include "app/FormatArg.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// "ü" and "€" are two and three bytes: a precision that counted bytes would cut them.
const std::string kLongText(1500, 'x');
const std::array<std::string_view, 4> kTexts = {"", "a", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", kLongText};

FormatArg makeArg(unsigned kind, unsigned choice) {
    switch (kind % 3) {
    case 0:
        return FormatArg(kTexts[choice % kTexts.size()]);
    case 1:
        switch (choice % 4) {
        case 0:
            return FormatArg(0);
        case 1:
            return FormatArg(std::numeric_limits<long long>::min());
        case 2:
            return FormatArg(std::numeric_limits<unsigned long long>::max());
        default:
            return FormatArg(-42);
        }
    default:
        switch (choice % 4) {
        case 0:
            return FormatArg(-0.5);
        case 1:
            return FormatArg(std::numeric_limits<double>::max());
        case 2:
            return FormatArg(std::numeric_limits<double>::quiet_NaN());
        default:
            return FormatArg(std::numeric_limits<double>::denorm_min());
        }
    }
}

// Structure only: every lead byte is followed by as many continuation bytes as it announces.
bool wholeUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (c >= 0xF0 && c < 0xF8) {
            length = 4;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
        } else if (c >= 0xC0 && c < 0xE0) {
            length = 2;
        } else if (c >= 0x80) {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string withoutDoublePercent(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        out += pattern[i];
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned shape = data[0];
    const unsigned values = data[1];
    const std::string_view pattern(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<FormatArg> args;
    std::vector<FormatArgKind> kinds;
    for (unsigned i = 0; i < (shape & 3U); ++i) {
        args.push_back(makeArg(shape >> (2 + 2 * i), values >> (2 * i)));
        kinds.push_back(args.back().kind());
    }

    const bool fits = formatPatternFits(pattern, args);
    check(fits == formatPatternFits(pattern, kinds));
    const std::string out = formatChecked(pattern, args);
    if (!fits) {
        check(out == pattern);
        return 0;
    }
    // Width and precision are capped at 1000; the widest conversion is a
    // double's 309 integer digits with 1000 decimals, or the longest text.
    constexpr std::size_t kWidest = 309 + 1 + 1000 + 8;
    check(out.size() <= pattern.size() + args.size() * (kWidest + kLongText.size()));
    if (args.empty()) {
        check(out == withoutDoublePercent(pattern));
    }
    if (wholeUtf8(pattern)) {
        check(wholeUtf8(out));
    }
    return 0;
}
