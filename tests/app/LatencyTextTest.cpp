/*
 * Pins down how a latency in microseconds is shown in milliseconds, as text and as a double, first
 * with an explicit decimal mark and then with the marks from the language files. The first two
 * tests call pure conversions. The last one goes through the shared Translator, so a language must
 * be selected before localLatencyText is asked.
 */
#include "app/LatencyText.h"
#include "app/Translator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(LatencyText, PrecisionFollowsTheRoundedFigure) {
    // 995 µs rounds to a whole millisecond: one decimal then, not "1.00".
    const struct {
        std::int64_t us;
        // Halves round up: 5 µs is 0.005 ms and gives "0.01 ms". 99'950 µs would round to 100.0,
        // so the decimal is dropped.
        const char* text;
    } cases[] = {
        {-1, "-"},
        {0, "0.00 ms"},
        {4, "0.00 ms"},
        {5, "0.01 ms"},
        {40, "0.04 ms"},
        {994, "0.99 ms"},
        {995, "1.0 ms"},
        {12'345, "12.3 ms"},
        {12'350, "12.4 ms"},
        {99'949, "99.9 ms"},
        {99'950, "100 ms"},
        {123'456, "123 ms"},
        {5'000'000, "5000 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.us);
        EXPECT_EQ(latencyText(c.us), c.text);
    }
    EXPECT_EQ(latencyText(40, ","), "0,04 ms");
    EXPECT_EQ(latencyText(123'456, ","), "123 ms");
}

TEST(LatencyText, MillisecondsCarryTheShownDigits) {
    // The double is rounded like the text: 12'345 µs gives 12.3, not 12.345.
    EXPECT_DOUBLE_EQ(latencyMilliseconds(40), 0.04);
    EXPECT_DOUBLE_EQ(latencyMilliseconds(12'345), 12.3);
    EXPECT_DOUBLE_EQ(latencyMilliseconds(123'456), 123.0);
    EXPECT_LT(latencyMilliseconds(-1), 0.0);
}

// The shipped language files: each language's decimal separator.
TEST(LatencyText, EachLanguageWritesItsOwnNumberFormat) {
    Translator& translator = Translator::instance();
    translator.scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    const struct {
        const char* language;
        const char* small;
        const char* medium;
    } cases[] = {{"en", "0.04 ms", "12.3 ms"},
                 {"de", "0,04 ms", "12,3 ms"},
                 {"fr", "0,04 ms", "12,3 ms"},
                 {"es", "0,04 ms", "12,3 ms"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(translator.selectLanguage(c.language));
        EXPECT_EQ(localLatencyText(40), c.small);
        EXPECT_EQ(localLatencyText(12'345), c.medium);
        EXPECT_EQ(localLatencyText(123'456), "123 ms");
    }
    // The translator outlives this test, so English is selected again for later ones.
    translator.selectLanguage("en");
}

} // namespace
