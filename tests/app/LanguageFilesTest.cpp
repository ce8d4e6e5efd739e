/*
 * Compares each shipped language with English and checks what a user meets in it: texts,
 * placeholders, menu mnemonics and the help page. The codes come from the .lng files found in the
 * folder, and each code becomes the parameter of the ShippedLanguage tests, so a new file is
 * covered without being named there. Small helpers reduce a text to its conversions or its
 * mnemonic, and the last test checks those helpers on fixed strings, since the other results rest
 * on them.
 */
#include "app/Translator.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Every language file shipped beside English: complete, nothing the program
// does not know, the same placeholders, menu mnemonics a keyboard can reach,
// its own name in the language menu, and a help page of its own.

namespace {

namespace fs = std::filesystem;

// Must stay above the two folders: constants in one source file are initialised in order, and both
// are built from this one.
const fs::path kSource(VORNELSTEAD_SOURCE_DIR);
const fs::path kLanguageFolder = kSource / "lang";
const fs::path kHelpFolder = kSource / "help";

TranslationTable load(const std::string& code) {
    return parseLanguageText(test::readFile(kLanguageFolder / (code + ".lng")));
}

// Directory order is unspecified, so the codes are sorted to keep the test order stable. "en" is
// among them, which means English also runs through the tests and is compared with itself.
std::vector<std::string> shippedCodes() {
    std::vector<std::string> codes;
    for (const auto& entry : fs::directory_iterator(kLanguageFolder)) {
        if (entry.path().extension() == ".lng") {
            codes.push_back(entry.path().stem().string());
        }
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The printf-style conversions of a text, in order, as written ("%s",
// "%.2f", "%lld"); "%%" is a literal percent sign and not listed.
std::vector<std::string> conversions(const std::string& text) {
    // The "%%" alternative has to consume both signs. Without it, "100%% done" would yield "% d",
    // because a space is a valid flag and the second sign would start a match.
    static const std::regex conversion(R"(%(%|[-+ #0']*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[a-zA-Z]))");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator();
         ++it) {
        if (it->str() != "%%") {
            found.push_back(it->str());
        }
    }
    return found;
}

// GTK matches mnemonics without regard to case. Latin letters are all these
// languages use; the test does not depend on the process's locale.
std::string lowerCase(wxUniChar c) {
    wxUniChar::value_type v = c.GetValue();
    // Capitals in these two ranges lie 0x20 below their small letters: É is 0xC9 and becomes 0xE9,
    // é. The code 0xD7 is the multiplication sign and has no small form.
    if ((v >= 'A' && v <= 'Z') || (v >= 0xC0 && v <= 0xDE && v != 0xD7)) {
        v += 0x20;
    }
    return wxString(wxUniChar(v)).utf8_string();
}

// Takes the last character of a conversion, so "%lld" is judged by its 'd' and length or precision
// play no part. Anything that is neither a string nor a floating-point letter counts as Integer.
FormatArgKind kindOf(char conversion) {
    if (conversion == 's' || conversion == 'S') {
        return FormatArgKind::Text;
    }
    return std::string("fFeEgGaA").find(conversion) != std::string::npos ? FormatArgKind::Floating
                                                                         : FormatArgKind::Integer;
}

// The lower-case mnemonic of a menu label ("&Datei" -> "d", "&Édition" ->
// "é"), or an empty string when it has none. "&&" is a literal ampersand.
std::string mnemonic(const std::string& label) {
    // Whatever follows the tab is the shortcut text, and an ampersand there is no mnemonic. A
    // label without a tab is kept whole.
    const wxString text = wxString::FromUTF8(label).BeforeFirst('\t');
    // Written as i + 1 so that an empty label does not wrap the unsigned length below zero. A lone
    // ampersand at the very end marks nothing.
    for (size_t i = 0; i + 1 < text.length(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return lowerCase(text[i + 1]);
        }
    }
    return {};
}

// The items of each menu that the program shows together, and the labels of the host dialog.
const std::map<std::string, std::vector<std::string>> kMenus = {
    {"menu bar", {"menu.file", "menu.edit", "menu.view", "menu.help"}},
    {"File",
     {"menu.save_config", "menu.load_config", "menu.import_hosts", "menu.export_hosts", "menu.settings",
      "menu.exit"}},
    {"Edit",
     {"menu.add_host", "menu.add_hosts", "menu.discover", "menu.edit_host", "menu.delete_host",
      "menu.manage_services", "menu.scan_now", "menu.pause_monitoring"}},
    {"Edit, paused",
     {"menu.add_host", "menu.add_hosts", "menu.discover", "menu.edit_host", "menu.delete_host",
      "menu.manage_services", "menu.scan_now", "menu.resume_monitoring"}},
    {"View", {"menu.logs", "menu.view_statistics", "menu.theme", "menu.language"}},
    {"Help", {"menu.help_contents", "menu.about"}},
    {"host, enabled",
     {"menu.edit_host", "menu.view_statistics", "menu.disable_monitoring", "menu.delete_host"}},
    {"host, disabled",
     {"menu.edit_host", "menu.view_statistics", "menu.enable_monitoring", "menu.delete_host"}},
    {"Theme", {"theme.system", "theme.blue", "theme.green", "theme.lavender", "theme.amber", "theme.slate"}},
    {"tray", {"tray.restore", "tray.exit"}},
    {"host dialog",
     {"target.hostname", "common.description", "target.group", "target.enabled", "target.scan_period_custom",
      "target.alarm_mode", "target.alarm_on", "target.no_actions"}},
};

TEST(LanguageFiles, ShipGermanFrenchAndSpanishUnderTheirOwnNames) {
    Translator translator;
    translator.scanLanguages(kLanguageFolder.string());
    std::map<std::string, std::string> names;
    for (const LanguageInfo& language : translator.languages()) {
        names[language.code] = language.name;
    }
    const std::map<std::string, std::string> expected = {
        {"de", "Deutsch"}, {"en", "English"}, {"es", "Español"}, {"fr", "Français"}};
    // Compares the whole map, so a language added to or removed from the folder fails here until
    // the expected names are changed.
    EXPECT_EQ(names, expected);
}

class ShippedLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLanguage, HasEveryEnglishKeyAndNoOther) {
    const TranslationTable english = load("en");
    const TranslationTable table = load(GetParam());
    for (const auto& [key, text] : english) {
        SCOPED_TRACE(key);
        const auto entry = table.find(key);
        ASSERT_NE(entry, table.end()) << "missing";
        EXPECT_FALSE(entry->second.empty());
    }
    // The reverse direction finds keys that English lacks, such as a misspelt or outdated one.
    for (const auto& [key, text] : table) {
        EXPECT_TRUE(english.count(key)) << "unknown key " << key;
    }
}

TEST_P(ShippedLanguage, KeepsThePlaceholdersOfEachEnglishText) {
    const TranslationTable english = load("en");
    const TranslationTable table = load(GetParam());
    for (const auto& [key, text] : table) {
        SCOPED_TRACE(key);
        const auto original = english.find(key);
        if (original == english.end()) {
            continue; // reported by HasEveryEnglishKeyAndNoOther
        }
        // Stricter than the fit check below: "%.1f" in place of "%.2f" has the same kind but fails
        // here, and so do conversions in a different order.
        EXPECT_EQ(conversions(text), conversions(original->second)) << text;
        // The checked formatter refuses what it cannot format safely; a
        // translation must format wherever the English text does.
        std::vector<FormatArgKind> kinds;
        for (const std::string& c : conversions(original->second)) {
            kinds.push_back(kindOf(c.back()));
        }
        EXPECT_TRUE(formatPatternFits(text, kinds)) << text;
    }
}

TEST_P(ShippedLanguage, GivesEveryMenuItemItsOwnMnemonic) {
    const TranslationTable table = load(GetParam());
    for (const auto& [menu, keys] : kMenus) {
        SCOPED_TRACE(menu);
        // Starts empty for each menu, so a letter may be used again in another menu. Menus whose
        // items depend on a state, such as enabled or disabled, are listed once per state because
        // the alternatives never appear together.
        std::map<std::string, std::string> taken;
        for (const std::string& key : keys) {
            const auto entry = table.find(key);
            ASSERT_NE(entry, table.end()) << key;
            const std::string letter = mnemonic(entry->second);
            if (letter.empty()) {
                continue;
            }
            // emplace leaves an existing entry alone, so on a clash `it` points at the earlier
            // item and the message can name both keys.
            const auto [it, fresh] = taken.emplace(letter, key);
            EXPECT_TRUE(fresh) << "\"" << letter << "\" in " << key << " and " << it->second;
        }
    }
}

TEST_P(ShippedLanguage, HasAHelpPageWithTheSectionsOfTheEnglishOne) {
    const std::string code = GetParam();
    const fs::path page = kHelpFolder / (code + ".html");
    ASSERT_TRUE(fs::exists(page)) << page;
    const std::string html = test::readFile(page);
    const std::string english = test::readFile(kHelpFolder / "en.html");
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_NE(html.find("<html lang=\"" + code + "\">"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // Only the numbers of tags are compared. They show a dropped section or table without tying
    // the translation to the English wording.
    EXPECT_EQ(count(html, "<h2>"), count(english, "<h2>"));
    EXPECT_EQ(count(html, "</h2>"), count(english, "</h2>"));
    EXPECT_EQ(count(html, "<table>"), count(english, "<table>"));
    EXPECT_NE(html.find("</html>"), std::string::npos);

    Translator translator;
    translator.scanLanguages(kLanguageFolder.string());
    ASSERT_TRUE(translator.selectLanguage(code));
    EXPECT_EQ(translator.helpPagePath(kHelpFolder.string()), page.string());
}

// GoogleTest calls shippedCodes() while registering the tests, before any of them runs. The code
// serves as the test name, which may hold only letters, digits and underscores, so a file name
// with a hyphen would need converting here.
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLanguage, ::testing::ValuesIn(shippedCodes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(LanguageFiles, MnemonicsAreReadAsTheMenuShowsThem) {
    EXPECT_EQ(mnemonic("&Datei"), "d");
    EXPECT_EQ(mnemonic("Sp&rache"), "r");
    EXPECT_EQ(mnemonic("&Édition"), "é");
    EXPECT_EQ(mnemonic("Save && quit\tCtrl+&S"), "");
    EXPECT_EQ(mnemonic("Enable monitoring"), "");
    EXPECT_EQ(conversions("Uptime: %.2f%% of %d checks"), (std::vector<std::string>{"%.2f", "%d"}));
    EXPECT_EQ(conversions("min %lld ms, %s"), (std::vector<std::string>{"%lld", "%s"}));
}

} // namespace
