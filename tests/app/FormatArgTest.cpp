/*
 * Pins down the two halves of the checked printf-style formatter with tables of cases. The first
 * decides whether a pattern fits a list of argument kinds, the second formats real arguments and
 * falls back to the bare pattern when they do not fit. Patterns come from editable language files,
 * so the refusals matter as much as the accepted forms.
 */
#include "app/FormatArg.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Kind = FormatArgKind;

// Kinds are matched by position and in number, and "%%" uses up none of them: "%.1f%% over %d"
// needs exactly Floating, Integer. Some refused conversions, such as "%c", are given an argument
// that C's printf would take, so their refusal is a rule of this formatter and not a mismatch of
// kinds.
TEST(FormatPattern, AcceptsOnlyConversionsThatFitTheArguments) {
    const struct {
        const char* name;
        const char* pattern;
        std::vector<Kind> kinds;
        bool fits;
    } cases[] = {
        {"no conversions, no arguments", "Plain text", {}, true},
        {"literal percent", "100%% done", {}, true},
        {"one text", "Delete %s?", {Kind::Text}, true},
        {"wide text form", "Delete %S?", {Kind::Text}, true},
        {"two integers", "%d of %i", {Kind::Integer, Kind::Integer}, true},
        {"integer forms", "%u %x %X %o %ld %lld %zu %hd %05d %-3d %+d", std::vector<Kind>(11, Kind::Integer),
         true},
        {"floating then integer", "%.1f%% over %d", {Kind::Floating, Kind::Integer}, true},
        {"floating forms", "%f %e %G %10.3f %a %Lf", std::vector<Kind>(6, Kind::Floating), true},
        {"text with width and precision", "[%-10.3s]", {Kind::Text}, true},
        {"stray text placeholder", "Delete %s?", {}, false},
        {"too many placeholders", "%d of %d", {Kind::Integer}, false},
        {"too few placeholders", "%d", {Kind::Integer, Kind::Integer}, false},
        {"text where an integer is passed", "%s items", {Kind::Integer}, false},
        {"integer where a text is passed", "host %d", {Kind::Text}, false},
        {"floating where an integer is passed", "%f", {Kind::Integer}, false},
        {"integer where a floating is passed", "%d%%", {Kind::Floating}, false},
        {"order swapped", "%d over %.1f", {Kind::Floating, Kind::Integer}, false},
        {"%n writes memory", "%n", {Kind::Integer}, false},
        {"%n with length", "%hhn", {Kind::Integer}, false},
        {"%c", "%c", {Kind::Integer}, false},
        {"%p", "%p", {Kind::Integer}, false},
        {"%m", "%m", {}, false},
        {"positional argument", "%1$s", {Kind::Text}, false},
        {"star width", "%*d", {Kind::Integer, Kind::Integer}, false},
        {"star precision", "%.*s", {Kind::Integer, Kind::Text}, false},
        {"huge width", "%99999999999d", {Kind::Integer}, false},
        {"width above the cap", "%1001d", {Kind::Integer}, false},
        {"lone percent at the end", "50%", {}, false},
        {"cut-off conversion", "%-5", {}, false},
        {"percent with flags is not a literal", "%5%", {}, false},
        {"unknown conversion", "%k", {}, false},
        {"length not valid for text", "%hs", {Kind::Text}, false},
        {"length not valid for floating", "%hf", {Kind::Floating}, false},
        {"alternate form of a decimal", "%#d", {Kind::Integer}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An expectation rather than an assertion, so one wrong row does not hide the rows after
        // it.
        EXPECT_EQ(formatPatternFits(c.pattern, c.kinds), c.fits);
    }
}

// Several rows differ from plain printf on purpose. "%hd" with 70000 prints 70000, where a cut to
// short would give 4464. "Grüße" has 5 characters in 7 UTF-8 bytes, so "%6s" adds one space, where
// counting bytes would add none. 99.25 is exact in binary, and the tie at one decimal goes to the
// even digit, giving 99.2.
TEST(FormatChecked, FormatsEachConversionWithItsArgument) {
    const struct {
        const char* name;
        const char* pattern;
        std::vector<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"text", "Delete \"%s\"?", {std::string("web-01")}, "Delete \"web-01\"?"},
        {"wxString and const char*", "%s/%s", {wxString("a"), "b"}, "a/b"},
        {"integers of every width", "%d %d %d", {short(-2), 7u, 5000000000LL}, "-2 7 5000000000"},
        {"length modifier ignored for the real type", "%hd %ld", {70000, 3}, "70000 3"},
        {"unsigned beyond long long through %d", "%d", {ULLONG_MAX}, "18446744073709551615"},
        {"hex", "%04x", {255}, "00ff"},
        {"floating", "%.1f%% over %d checks", {99.25, 40}, "99.2% over 40 checks"},
        {"float promoted", "%.2f", {1.5f}, "1.50"},
        {"padding", "[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"text width counts characters", "[%6s]", {std::string("Grüße")}, "[ Grüße]"},
        {"text precision never splits a character", "[%.3s]", {std::string("Grüße")}, "[Grü]"},
        {"left-aligned text", "[%-4s]", {std::string("ab")}, "[ab  ]"},
        {"literal percent", "100%%", {}, "100%"},
        {"pattern that does not fit stays as it is", "%s %s", {std::string("a")}, "%s %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatChecked(c.pattern, c.args), c.expected);
    }
}

TEST(FormatChecked, LargeWidthsStayWithinTheCap) {
    const std::vector<FormatArg> args{1.0};
    // 1000 is the largest accepted width and precision; the table above refuses 1001. The result
    // is "1", the point and 1000 decimals, 1002 characters in all, so the width of 1000 adds no
    // padding.
    EXPECT_EQ(formatChecked("%1000.1000f", args).size(), 1002u);
}

} // namespace
