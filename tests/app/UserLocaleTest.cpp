/*
 * Covers how the user's environment decides the interface language, the look of numbers and the
 * format of dates. The first tests pass locale names and number conventions in directly. The last
 * fixture builds real C library locales and lets useEnvironment read them. Conventions and the C
 * library's locale are state of the whole process, so the fixtures reset them after each test, and
 * a changed variable takes effect on numbers and dates only after useEnvironment is called again.
 */
#include "app/UserLocale.h"

#include "app/FormatArg.h"
#include "app/Translator.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kCodes{"de", "en", "es", "fr"};

// The first non-empty one of LC_ALL, LC_MESSAGES and LANG gives the locale. Unless that is C or
// POSIX, the LANGUAGE list is tried first: with "pt:fr:de" and no file for pt, French wins
// although LANG is German. English is the last resort.
TEST(UserLocaleLanguage, TheMessagesLocaleChoosesALanguageThatHasAFile) {
    struct Case {
        const char* name;
        const char* languageList;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> codes;
        const char* chosen;
    };
    // With both pt and pt_BR on offer, pt_BR finds its exact file, while pt_PT has none and falls
    // back to pt.
    const std::vector<std::string> withTerritory{"en", "pt", "pt_BR"};
    const Case cases[] = {
        {"LANG alone", "", "", "", "de_DE.UTF-8", kCodes, "de"},
        {"LC_MESSAGES before LANG", "", "", "fr_CA.UTF-8", "de_DE.UTF-8", kCodes, "fr"},
        {"LC_ALL before both", "", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", kCodes, "es"},
        {"code set and modifier", "", "", "", "de_AT.ISO-8859-15@euro", kCodes, "de"},
        {"no language file: English", "", "", "", "pt_BR.UTF-8", kCodes, "en"},
        {"nothing set: English", "", "", "", "", kCodes, "en"},
        {"the C locale: English", "fr", "", "", "C.UTF-8", kCodes, "en"},
        {"POSIX: English, LANGUAGE ignored", "de", "POSIX", "", "fr_FR.UTF-8", kCodes, "en"},
        {"LANGUAGE's first with a file", "pt:fr:de", "", "", "de_DE.UTF-8", kCodes, "fr"},
        {"LANGUAGE without a match: the locale's", "pt:it", "", "", "es_MX.UTF-8", kCodes, "es"},
        {"territory first", "", "", "", "pt_BR.UTF-8", withTerritory, "pt_BR"},
        {"then the language alone", "", "", "", "pt_PT.UTF-8", withTerritory, "pt"},
        {"case ignored, file's case kept", "", "", "", "FR_fr.UTF-8", {"Fr", "en"}, "Fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserLocale::chooseLanguage(c.codes, c.languageList, c.lcAll, c.lcMessages, c.lang),
                  c.chosen);
    }
}

TEST(UserLocaleLanguage, ReadFromTheEnvironment) {
    // Variables that should not take part are emptied, so the settings of the machine running the
    // test cannot decide the result.
    test::ScopedEnv all("LC_ALL", "");
    test::ScopedEnv messages("LC_MESSAGES", "fr_BE.UTF-8");
    test::ScopedEnv lang("LANG", "de_DE.UTF-8");
    test::ScopedEnv list("LANGUAGE", "");
    EXPECT_EQ(UserLocale::messagesLanguage(kCodes), "fr");
}

// Each case sets its conventions; the next test starts from the C ones again.
class UserLocaleNumbers : public ::testing::Test {
protected:
    void TearDown() override { UserLocale::setNumbers({}); }
};

TEST_F(UserLocaleNumbers, APrintedNumberTakesTheConventionsDecimalMarkAndGroups) {
    struct Case {
        const char* name;
        UserLocale::Numbers numbers;
        const char* printed;
        bool group;
        const char* shown;
    };
    // Group sizes count from the decimal mark to the left and the last one repeats. With {3, 2},
    // 12345678 is cut into 678, 45, 23 and 1, shown as 1,23,45,678; a size of -1 ends grouping,
    // which gives 12345,678.
    const UserLocale::Numbers c;
    const UserLocale::Numbers german{",", ".", {3, 3}};
    const UserLocale::Numbers french{",", "\u202f", {3}};
    const UserLocale::Numbers indian{".", ",", {3, 2}};
    const UserLocale::Numbers once{".", ",", {3, -1}}; // CHAR_MAX in the C library's string
    const Case cases[] = {
        {"C: as printed", c, "-1234567.50", true, "-1234567.50"},
        {"German decimal mark", german, "99.50", false, "99,50"},
        {"German groups", german, "-1234567.50", true, "-1.234.567,50"},
        {"no grouping unless asked", german, "1234567", false, "1234567"},
        {"fewer digits than a group", german, "999", true, "999"},
        {"a whole group", german, "123456", true, "123.456"},
        {"French narrow space", french, "1234567.5", true, "1\u202f234\u202f567,5"},
        {"the last group size repeats", indian, "12345678", true, "1,23,45,678"},
        {"no further groups", once, "12345678", true, "12345,678"},
        {"blanks of a width stay", german, "  12.5", false, "  12,5"},
        {"an exponent", german, "1.5e+03", false, "1,5e+03"},
        {"not a number", german, "nan", true, "nan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UserLocale::setNumbers(k.numbers);
        EXPECT_EQ(UserLocale::localizeNumber(k.printed, k.group), k.shown);
    }
    UserLocale::setNumbers(german);
    // Rounding comes before the mark is replaced: 99.95 with one decimal is printed as 100.0 and
    // then shown as 100,0.
    EXPECT_EQ(UserLocale::decimal(99.95, 1), "100,0");
    EXPECT_EQ(UserLocale::decimal(0.04, 2), "0,04");
}

TEST_F(UserLocaleNumbers, TranslatedPatternsShowNumbersInTheConventions) {
    UserLocale::setNumbers({",", ".", {3}});
    const std::vector<FormatArg> uptime{99.5, 12345};
    // "'" groups; without it an integer (a port, a year) stays as it is.
    EXPECT_EQ(formatChecked("%.2f %% bei %'d Prüfungen", uptime), "99,50 % bei 12.345 Prüfungen");
    const std::vector<FormatArg> port{8080, 0.25};
    EXPECT_EQ(formatChecked("port %d, %.2f ms", port), "port 8080, 0,25 ms");
    const std::vector<FormatArg> hex{255, 1.0};
    // The grouping flag is accepted on %x but changes nothing, and %a keeps its C form, although
    // the German-style conventions are active.
    EXPECT_EQ(formatChecked("%'x %a", hex), "ff 0x1p+0") << "hexadecimal numbers stay C";
    EXPECT_TRUE(formatPatternFits("%'d", std::vector<FormatArgKind>{FormatArgKind::Integer}));

    Translator translator;
    translator.scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    ASSERT_TRUE(translator.selectLanguage("de"));
    // The same arguments as above, but with the pattern looked up in the German language file,
    // which must therefore carry the grouping flag itself.
    EXPECT_EQ(translator.translateFormat("stats.uptime", uptime),
              "Verfügbarkeit: 99,50 % bei 12.345 Prüfungen");
}

// Real locales of the C library, built into a folder of the test's own (LOCPATH), so the test
// needs none installed on the machine.
class UserLocaleEnvironment : public ::testing::Test {
protected:
    // Runs once for the suite, as building locales is slow. Each result is named like
    // "de_DE.UTF-8", the name by which the C library looks it up under LOCPATH.
    static void SetUpTestSuite() {
        for (const char* name : {"de_DE", "fr_FR", "en_US"}) {
            const std::string command = std::string("localedef -i ") + name + " -f UTF-8 " +
                                        (folder().path() / (std::string(name) + ".UTF-8")).string() +
                                        " >/dev/null 2>&1";
            // The command stands left of the &&, so the remaining locales are still built after a
            // failure, and one failure keeps the result false.
            built() = std::system(command.c_str()) == 0 && built();
        }
    }
    // Created at first use and kept until the process ends, so the built locales serve all tests
    // of the suite.
    static test::TempDir& folder() {
        static test::TempDir dir;
        return dir;
    }
    static bool& built() {
        static bool ok = true;
        return ok;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
        // as such and not as wrong conventions.
        ASSERT_TRUE(built()) << "localedef (package locales) could not build the locales";
    }
    void TearDown() override {
        UserLocale::setNumbers({});
        std::setlocale(LC_TIME, "C");
    }

    // Members are set before SetUp and restored after TearDown, so they hold for the whole test.
    // LC_ALL, LC_NUMERIC and LC_TIME are emptied because they would take precedence over the LANG
    // that each case sets.
    test::ScopedEnv locpath{"LOCPATH", folder().path().string()};
    test::ScopedEnv all{"LC_ALL", ""};
    test::ScopedEnv numeric{"LC_NUMERIC", ""};
    test::ScopedEnv time{"LC_TIME", ""};
};

TEST_F(UserLocaleEnvironment, TheLocalesConventionsAreReadAndTheProcessKeepsCNumbers) {
    struct Case {
        const char* lang;
        const char* decimalPoint;
        const char* thousandsSeparator;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", ",", "."}, {"fr_FR.UTF-8", ",", "\u202f"}, {"en_US.UTF-8", ".", ","}, {"C", ".", ""},
        {"xx_YY.UTF-8", ".", ""}, // not installed: the C conventions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        test::ScopedEnv lang("LANG", c.lang);
        // Has to follow the change of LANG, since the environment is read at the time of this
        // call.
        UserLocale::useEnvironment();
        EXPECT_EQ(UserLocale::numbers().decimalPoint, c.decimalPoint);
        EXPECT_EQ(UserLocale::numbers().thousandsSeparator, c.thousandsSeparator);
        char printed[16];
        // snprintf follows the C library's own LC_NUMERIC, which must stay "C" even while
        // numbers() reports a comma.
        std::snprintf(printed, sizeof printed, "%.1f", 2.5);
        EXPECT_STREQ(printed, "2.5") << "what the program writes for machines keeps its full stop";
    }
}

TEST_F(UserLocaleEnvironment, DatesAndTimesFollowTheLocale) {
    std::tm day{};
    // tm counts years from 1900 and months from 0, so this is 2 January 2027. Day and month
    // differ, which shows their order: 02.01. in German, 01/02 in US English.
    day.tm_year = 2027 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 2;
    day.tm_hour = 15;
    day.tm_min = 4;
    day.tm_sec = 5;
    char text[64];
    {
        test::ScopedEnv lang("LANG", "de_DE.UTF-8");
        UserLocale::useEnvironment();
        std::strftime(text, sizeof text, "%x %X", &day);
        EXPECT_STREQ(text, "02.01.2027 15:04:05");
    }
    {
        test::ScopedEnv lang("LANG", "en_US.UTF-8");
        UserLocale::useEnvironment();
        std::strftime(text, sizeof text, "%x %X", &day);
        EXPECT_STREQ(text, "01/02/2027 03:04:05 PM");
    }
}

} // namespace
