/*
 * Turns a cell's text into a sort key once, then compares keys without parsing again.
 * SortValue::of tries IPv4, then IPv6, and otherwise keeps the case-folded text. The comparison
 * settles the kind first, then compares address bytes, or hands two texts to compareNatural, which
 * walks both in step and takes digit runs whole by means of digitRun.
 */
#include "monitor/SortValue.h"

#include "monitor/HostFilter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits starting at `at`, without its leading zeros, and the number of zeros skipped.
struct DigitRun {
    std::string_view digits;
    std::size_t zeros = 0;
    std::size_t end = 0;
};

// From the start, "007" gives digits "7", zeros 2 and end 3; "000" gives digits "0", zeros 2 and
// end 3. The caller makes sure a digit stands at `at`.
DigitRun digitRun(std::string_view text, std::size_t at) {
    DigitRun run;
    std::size_t i = at;
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    const std::size_t first = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    // A run of only zeros is the number 0: keep one zero as its digits.
    if (first == i && i > at) {
        run.digits = text.substr(i - 1, 1);
        run.zeros = i - at - 1;
    } else {
        run.digits = text.substr(first, i - first);
        run.zeros = first - at;
    }
    run.end = i;
    return run;
}

} // namespace

std::strong_ordering compareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    // The first difference in leading zeros decides between texts equal by value.
    std::strong_ordering zeros = std::strong_ordering::equal;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const DigitRun x = digitRun(a, i);
            const DigitRun y = digitRun(b, j);
            // More digits without leading zeros: a larger number.
            if (x.digits.size() != y.digits.size()) {
                return x.digits.size() <=> y.digits.size();
            }
            // At equal length the order of the characters is the order of the numbers. Nothing is
            // converted to an integer, so a run of any length cannot overflow.
            if (const int c = x.digits.compare(y.digits); c != 0) {
                return c <=> 0;
            }
            // Only remembered, since later text outranks it: "a01b" comes before "a1c" because b
            // precedes c.
            if (zeros == std::strong_ordering::equal) {
                zeros = x.zeros <=> y.zeros;
            }
            i = x.end;
            j = y.end;
            continue;
        }
        // Compared as unsigned, so the bytes of non-ASCII UTF-8 characters sort after ASCII even
        // where char is signed.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) {
            return ca <=> cb;
        }
        ++i;
        ++j;
    }
    // At least one text is used up here. What is left is compared, not the full lengths, because
    // skipped zeros let i and j drift apart: "a01" and "a1" both have 0 left, and the zeros
    // decide.
    if (const auto rest = (a.size() - i) <=> (b.size() - j); std::is_neq(rest)) {
        return rest;
    }
    return zeros;
}

SortValue SortValue::of(std::string_view text) {
    SortValue value;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        value.kind_ = Kind::Ipv4;
        std::memcpy(value.address_.data(), &v4, sizeof v4);
    } else if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        value.kind_ = Kind::Ipv6;
        std::memcpy(value.address_.data(), &v6, sizeof v6);
    } else {
        value.folded_ = foldCase(copy);
    }
    return value;
}

std::strong_ordering SortValue::operator<=>(const SortValue& other) const {
    if (kind_ != other.kind_) {
        // The order of the enumerators in Kind is the sort order of the kinds.
        return static_cast<int>(kind_) <=> static_cast<int>(other.kind_);
    }
    if (kind_ != Kind::Text) {
        const int c = std::memcmp(address_.data(), other.address_.data(), address_.size());
        return c <=> 0;
    }
    return compareNatural(folded_, other.folded_);
}
