/*
 * Tests how a text is judged and made fit to show: finding its first control character, telling
 * well-formed UTF-8 from other bytes, wording what is wrong with a field, and turning a text into
 * one displayable line. The first three run tables of cases, the last compares single texts.
 */
#include "model/TextCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(TextCheck, NamesTheFirstControlCharacterOfEveryKind) {
    const struct {
        const char* name;
        // A std::string, because the NUL case needs its length given: a plain literal would end at
        // the NUL. Some literals are split after a hex escape, since a following letter such as e
        // would be taken as another hex digit.
        std::string text;
        // The code point and not the byte: C2 85 is U+0085. Two cases are close misses: C2 A0
        // shares its first byte with the C1 controls and E2 80 B0 its first two with U+202E, and
        // neither counts.
        std::optional<char32_t> control;
    } cases[] = {
        {"plain ASCII", "web-1.example", std::nullopt},
        {"other UTF-8", "Zürich – Büro ☃ 東京", std::nullopt},
        {"an empty text", "", std::nullopt},
        {"NUL", std::string("a\0b", 3), U'\0'},
        {"a line feed", "a\nb", U'\n'},
        {"a tab", "a\tb", U'\t'},
        {"the escape of a terminal sequence", "\x1b]0;title\x07", U'\x1b'},
        {"DEL", "a\x7f", U'\x7f'},
        {"C1: NEL", "a\xC2\x85", U'\x85'},
        {"C1: CSI",
         "\xC2\x9B"
         "31m",
         U'\x9b'},
        {"the right-to-left override",
         "txt\xE2\x80\xAE"
         "exe",
         U'\u202e'},
        {"the left-to-right embedding", "\xE2\x80\xAA", U'\u202a'},
        {"the first isolate", "\xE2\x81\xA6", U'\u2066'},
        {"the pop of an isolate", "\xE2\x81\xA9", U'\u2069'},
        {"the right-to-left mark", "a\xE2\x80\x8F", U'\u200f'},
        {"the Arabic letter mark", "\xD8\x9C", U'\u061c'},
        {"the line separator",
         "a\xE2\x80\xA8"
         "b",
         U'\u2028'},
        {"the first of two", "a\x07\xE2\x80\xAE", U'\x07'},
        {"a C0 byte after invalid UTF-8", "\xff\x01", U'\x01'},
        {"U+00A0 is no control",
         "a\xC2\xA0"
         "b",
         std::nullopt},
        {"U+2030 is no control", "\xE2\x80\xB0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstControlCharacter(c.text), c.control);
        EXPECT_EQ(containsControlCharacter(c.text), c.control.has_value());
    }
}

// The refused texts cover cut-off sequences, a lone continuation byte, overlong forms such as C0
// AF, the surrogate U+D800 (ED A0 80) and a value above U+10FFFF (F4 90 80 80).
TEST(TextCheck, TellsWellFormedUtf8FromTheRest) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ascii", true},         {"\xC3\xA4", true},       {"\xF0\x9F\x98\x80", true},
        {"\xE9", false},         {"\xC3", false},          {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},  {"\xF4\x90\x80\x80", false},
        {"\x80", false},         {"a\xC3\xA4\xE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

TEST(TextCheck, SaysWhatIsWrongWithAFieldOrNothing) {
    const struct {
        std::string value;
        std::size_t limit;
        std::optional<std::string> problem;
    } cases[] = {
        {"Front, left rack", 1024, std::nullopt},
        {std::string(1024, 'x'), 1024, std::nullopt},
        {std::string(1025, 'x'), 1024, "the description is 1025 bytes long; at most 1024 are allowed."},
        {"caf\xE9", 1024, "the description is not valid UTF-8."},
        {"bell\a", 1024, "the description holds a control character (U+0007)."},
        {"abc\xE2\x80\xAE", 1024, "the description holds a control character (U+202E)."},
        // The length counts bytes: 342 three-byte characters are 1026 bytes.
        {[] {
             std::string s;
             for (int i = 0; i < 342; ++i) {
                 s += "\xE2\x98\x83";
             }
             return s;
         }(),
         1024, "the description is 1026 bytes long; at most 1024 are allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        // The first argument becomes the subject of the message, here "the description".
        EXPECT_EQ(textProblem("description", c.value, c.limit), c.problem);
    }
}

TEST(TextCheck, MakesAStoredTextFitForOneLine) {
    EXPECT_EQ(displayableText("Rack 3"), "Rack 3");
    // Each control character becomes one blank. Of the terminal sequence only the escape character
    // goes, so the rest of it, [1m, stays as text.
    EXPECT_EQ(displayableText("two\nlines\tand\x1b[1mbold"), "two lines and [1mbold");
    EXPECT_EQ(displayableText("abc\xE2\x80\xAE"
                              "def"),
              "abc def");
    // E9 alone is no UTF-8, so U+FFFD (EF BF BD) takes its place.
    EXPECT_EQ(displayableText("caf\xE9"), "caf\xEF\xBF\xBD");
    EXPECT_EQ(displayableText("Zürich"), "Zürich");
}
