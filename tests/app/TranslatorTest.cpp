/*
 * Follows a text from the language file to the caller: line parsing, the scan of a folder, the
 * choice of a language, and the lookup that falls back to English and then to the key. The fixture
 * gives a test its own folder and translator; files are written first, then scanned, then
 * selected, because a selection needs a scanned language. Later tests use the process-wide
 * translator behind tr and trFormat, and the search for shipped files beside the running
 * executable or in an installed tree, where they create files and remove them again.
 */
#include "app/Translator.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

TEST(LanguageFileParsing, FollowsTheLineRules) {
    // The rows pin the order of the steps. A comment mark is looked for before trimming, so an
    // indented "# x = y" is an entry with the key "# x". The first equals sign splits, so "a = b =
    // c" gives the value "b = c". Escapes are resolved after trimming, so a tab made from \t
    // survives at the edge of a value. In the file text x\\ny the first backslash has no n or t
    // after it and stays, while the second forms a line feed with the n.
    const struct {
        const char* name;
        // Where a b follows a byte-order mark, the literal is split, because \xBF and the b would
        // otherwise be read as one hex escape.
        std::string text;
        TranslationTable expected;
    } cases[] = {
        {"plain entry", "a=1", {{"a", "1"}}},
        {"byte-order mark at the start", "\xEF\xBB\xBFmenu.file=File\n", {{"menu.file", "File"}}},
        {"byte-order mark on a later line",
         "a=1\n\xEF\xBB\xBF"
         "b=2\n",
         {{"a", "1"}, {"b", "2"}}},
        {"line of only a mark", "\xEF\xBB\xBF\na=1", {{"a", "1"}}},
        {"CRLF line ends", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"only one CR removed", "a=1\r\r\n", {{"a", "1\r"}}},
        {"comments and blank lines", "# c\n; c\n\n\na=1\n", {{"a", "1"}}},
        {"indented comment mark is not a comment", "  # x = y\n", {{"# x", "y"}}},
        {"line without equals sign", "no equals here\na=1", {{"a", "1"}}},
        {"key and value trimmed, inner spaces kept",
         "  greeting =  Hello, world  ",
         {{"greeting", "Hello, world"}}},
        {"tabs trimmed", "\tkey\t=\tvalue\t", {{"key", "value"}}},
        {"further equals signs belong to the value", "a = b = c", {{"a", "b = c"}}},
        {"empty value", "a =", {{"a", ""}}},
        {"line feed escape", "a=x\\ny", {{"a", "x\ny"}}},
        {"tab escape", "a=x\\ty", {{"a", "x\ty"}}},
        {"other escapes stay", "a=C:\\path\\q", {{"a", "C:\\path\\q"}}},
        {"trailing backslash kept", "a=end\\", {{"a", "end\\"}}},
        {"double backslash keeps the first, second may escape", "a=x\\\\ny", {{"a", "x\\\ny"}}},
        {"double backslash alone", "a=x\\\\y", {{"a", "x\\\\y"}}},
        {"escape made after trimming", "a = \\t ", {{"a", "\t"}}},
        {"last occurrence wins", "a=1\na=2\n", {{"a", "2"}}},
        {"keys are case-sensitive", "a=1\nA=2\n", {{"a", "1"}, {"A", "2"}}},
        {"language name is an ordinary entry", "_language_name = Deutsch\n", {{"_language_name", "Deutsch"}}},
        {"UTF-8 kept", "a=Grüße\n", {{"a", "Grüße"}}},
        {"only comments", "# a=1\n; b=2\n\n", {}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole tables are compared, so an entry too many fails as well as a missing one.
        EXPECT_EQ(parseLanguageText(c.text), c.expected);
    }
}

// A language folder in a temporary directory and a translator of its own.
class TranslatorTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Translator translator;

    void writeLanguage(const std::string& fileName, const std::string& text) {
        test::writeFile(dir.file(fileName), text);
    }

    std::vector<std::string> codes() const {
        std::vector<std::string> out;
        for (const auto& language : translator.languages()) {
            out.push_back(language.code);
        }
        return out;
    }
};

// Left out are de.lng and empty.lng for having no entry, notes.txt for its extension and
// folder.lng for being a directory. The extension is matched without regard to case, but the code
// keeps its spelling.
TEST_F(TranslatorTest, ScanListsUsableLanguageFilesSortedByCode) {
    writeLanguage("en.lng", "_language_name = English\nmenu.file = File\n");
    writeLanguage("de.lng", "# comments only\n\n; nothing else\n");
    writeLanguage("Fr.LNG", "menu.file = Fichier\n");
    writeLanguage("pt.lng", "_language_name = Português\nmenu.file = Arquivo\n");
    writeLanguage("notes.txt", "menu.file = Not a language\n");
    writeLanguage("empty.lng", "");
    std::filesystem::create_directory(dir.file("folder.lng"));

    translator.scanLanguages(dir.path().string());

    // Sorting goes by character value, so the capital F (0x46) comes before e (0x65).
    EXPECT_EQ(codes(), (std::vector<std::string>{"Fr", "en", "pt"}));
    const auto& fr = translator.languages()[0];
    EXPECT_EQ(fr.name, "Fr") << "without _language_name the name is the code";
    EXPECT_EQ(fr.path, dir.file("Fr.LNG").string());
    EXPECT_EQ(translator.languages()[1].name, "English");
    EXPECT_EQ(translator.languages()[2].name, "Português");

    EXPECT_FALSE(translator.selectLanguage("de"));
    EXPECT_FALSE(translator.selectLanguage("fr")) << "codes are case-sensitive";
    EXPECT_TRUE(translator.selectLanguage("Fr"));
    EXPECT_EQ(translator.translate("menu.file"), "Fichier");
}

TEST_F(TranslatorTest, RescanForgetsEarlierLanguagesButKeepsCurrentCode) {
    writeLanguage("de.lng", "menu.file = Datei\n");
    translator.scanLanguages(dir.path().string());
    ASSERT_TRUE(translator.selectLanguage("de"));

    std::filesystem::remove(dir.file("de.lng"));
    writeLanguage("en.lng", "menu.file = File\n");
    translator.scanLanguages(dir.path().string());

    EXPECT_EQ(codes(), std::vector<std::string>{"en"});
    EXPECT_EQ(translator.currentLanguage(), "de");
    // The scan has to drop the loaded texts of de as well as the list entry, or the deleted file's
    // "Datei" would still be found.
    EXPECT_EQ(translator.translate("menu.file"), "File") << "falls back to English";
}

TEST_F(TranslatorTest, EmptyOrMissingFolderGivesNoLanguagesAndKeysAsText) {
    for (const auto& folder : {dir.path(), dir.path() / "missing"}) {
        SCOPED_TRACE(folder.string());
        translator.scanLanguages(folder.string());
        EXPECT_TRUE(translator.languages().empty());
        // en is the starting code even with no language loaded, yet selecting it fails below
        // because there is no file behind it.
        EXPECT_EQ(translator.currentLanguage(), "en");
        EXPECT_EQ(translator.translate("menu.file"), "menu.file");
        EXPECT_FALSE(translator.selectLanguage("en"));
    }
}

TEST_F(TranslatorTest, FolderThatCannotBeListedThrows) {
    writeLanguage("plain-file", "a=1\n");
    // The path exists but is a regular file: unlike a missing folder, which just gives an empty
    // list, this is reported as an exception.
    EXPECT_THROW(translator.scanLanguages(dir.file("plain-file").string()),
                 std::filesystem::filesystem_error);
}

TEST_F(TranslatorTest, LookupFallsBackToEnglishThenToTheKey) {
    writeLanguage("en.lng", "menu.file = File\nmenu.edit = Edit\n");
    writeLanguage("de.lng", "menu.edit = Bearbeiten\n");
    translator.scanLanguages(dir.path().string());
    ASSERT_TRUE(translator.selectLanguage("de"));

    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"menu.edit", "Bearbeiten"},
        {"menu.file", "File"},
        {"menu.view", "menu.view"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(translator.translate(c.key), c.expected);
    }
}

TEST_F(TranslatorTest, SelectingAnUnknownCodeKeepsTheCurrentLanguage) {
    writeLanguage("de.lng", "a = de\n");
    translator.scanLanguages(dir.path().string());
    ASSERT_TRUE(translator.selectLanguage("de"));
    int calls = 0;
    translator.setLanguageChangedListener([&] { ++calls; });
    EXPECT_FALSE(translator.selectLanguage("xx"));
    EXPECT_EQ(translator.currentLanguage(), "de");
    EXPECT_EQ(calls, 0);
}

TEST_F(TranslatorTest, ListenerRunsOnEverySuccessfulSelectionUntilRemoved) {
    writeLanguage("en.lng", "a = en\n");
    writeLanguage("de.lng", "a = de\n");
    translator.scanLanguages(dir.path().string());

    std::vector<std::string> seen;
    // The callback asks for the current code itself, so seen also shows that the new language is
    // in place before the listener runs.
    translator.setLanguageChangedListener([&] { seen.push_back(translator.currentLanguage()); });
    EXPECT_TRUE(translator.selectLanguage("de"));
    EXPECT_TRUE(translator.selectLanguage("de")) << "re-selecting the current language";
    EXPECT_TRUE(translator.selectLanguage("en"));
    EXPECT_EQ(seen, (std::vector<std::string>{"de", "de", "en"}));

    // An empty function takes the listener away; the next selection must succeed without calling
    // it, so seen stays at 3.
    translator.setLanguageChangedListener({});
    EXPECT_TRUE(translator.selectLanguage("de"));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(TranslatorTest, ListenerMayRemoveItself) {
    writeLanguage("en.lng", "a = en\n");
    translator.scanLanguages(dir.path().string());
    int calls = 0;
    translator.setLanguageChangedListener([&] {
        ++calls;
        // Replaces the callable while it is still running. selectLanguage therefore has to keep
        // the running one alive until it returns, for instance by calling a copy.
        translator.setLanguageChangedListener({});
    });
    EXPECT_TRUE(translator.selectLanguage("en"));
    EXPECT_TRUE(translator.selectLanguage("en"));
    EXPECT_EQ(calls, 1);
}

TEST_F(TranslatorTest, FormattedLookupFallsBackWhenPlaceholdersDoNotFit) {
    writeLanguage("en.lng", "one = Delete %s?\ntwo = Zoomed to %d of %d points\nbroken = Broken %s %s\n"
                            "uptime = %.1f%% over %d checks\n");
    writeLanguage("xx.lng", "one = Really delete %s?\n"
                            "two = %d points\n"
                            "uptime = %.2f%% (%d)\n"
                            "broken = %n\n");
    // A text is used when its placeholders match the arguments in number and kind, %% not
    // counting. In xx, two has one %d for two numbers, so English serves; uptime may choose its
    // own precision, giving 99.25. broken holds %n, which in printf writes through a pointer and
    // so must not reach the formatter; its English text wants two strings for one argument, which
    // leaves the key.
    translator.scanLanguages(dir.path().string());
    ASSERT_TRUE(translator.selectLanguage("xx"));

    const std::vector<FormatArg> text{std::string("web")};
    const std::vector<FormatArg> twoInts{3, 10};
    const std::vector<FormatArg> uptime{99.25, 40};
    EXPECT_EQ(translator.translateFormat("one", text), "Really delete web?");
    EXPECT_EQ(translator.translateFormat("two", twoInts), "Zoomed to 3 of 10 points")
        << "too few placeholders";
    EXPECT_EQ(translator.translateFormat("uptime", uptime), "99.25% (40)");
    EXPECT_EQ(translator.translateFormat("broken", text), "broken") << "neither text fits: the key";
    EXPECT_EQ(translator.translateFormat("missing.key", text), "missing.key");
    EXPECT_EQ(translator.translateFormat("one", twoInts), "one") << "wrong kinds in both languages";
}

TEST_F(TranslatorTest, HelpPageOfCurrentLanguageElseEnglishElseNothing) {
    writeLanguage("en.lng", "a = en\n");
    writeLanguage("de.lng", "a = de\n");
    writeLanguage("fr.lng", "a = fr\n");
    translator.scanLanguages(dir.path().string());
    const auto help = dir.path() / "help";
    std::filesystem::create_directory(help);
    test::writeFile(help / "de.html", "<html></html>");

    ASSERT_TRUE(translator.selectLanguage("fr"));
    // de.html exists, but pages in languages other than the current one and English are not
    // offered; the result is empty rather than a path to a missing page.
    EXPECT_EQ(translator.helpPagePath(help.string()), "") << "neither fr.html nor en.html";
    test::writeFile(help / "en.html", "<html></html>");
    // en.html was written after the previous call, so that call's empty result must not be
    // remembered.
    EXPECT_EQ(translator.helpPagePath(help.string()), (help / "en.html").string());
    ASSERT_TRUE(translator.selectLanguage("de"));
    EXPECT_EQ(translator.helpPagePath(help.string()), (help / "de.html").string());
    EXPECT_EQ(translator.helpPagePath((dir.path() / "missing").string()), "");
}

TEST(TranslatorSingleton, TrDecodesUtf8FromTheProcessTranslator) {
    test::TempDir dir;
    test::writeFile(dir.file("en.lng"), "menu.file = Grüße\nstats.uptime = %.1f%% of %d\n");
    Translator& translator = Translator::instance();
    EXPECT_EQ(&translator, &Translator::instance());
    translator.scanLanguages(dir.path().string());
    ASSERT_TRUE(translator.selectLanguage("en"));

    EXPECT_EQ(tr("menu.file"), wxString::FromUTF8("Grüße"));
    EXPECT_EQ(tr("menu.edit"), wxString("menu.edit"));
    EXPECT_EQ(trFormat("stats.uptime", 99.5, 3), wxString("99.5% of 3"));
    EXPECT_EQ(trFormat("stats.uptime", "x"), wxString("stats.uptime"));

    // Scanning a missing folder empties the shared translator; otherwise later tests in the same
    // process would still see these English texts.
    translator.scanLanguages((dir.path() / "missing").string());
}

TEST(ResourcePath, PrefersTheFolderBesideTheExecutable) {
    // On Linux /proc/self/exe is a link to the running program, so the folder found does not
    // depend on the working directory.
    const auto besideExecutable = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(resourcePath("no-such-resource-folder"),
              (besideExecutable / "no-such-resource-folder").string())
        << "absent everywhere: the path beside the executable";

    const auto folder = besideExecutable / "resource-path-test";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(resourcePath("resource-path-test"), folder.string());
    std::filesystem::remove(folder);
}

TEST(ResourcePath, FindsAnInstalledTreeRelativeToTheExecutable) {
    namespace fs = std::filesystem;
    const auto besideExecutable = fs::read_symlink("/proc/self/exe").parent_path();
    // For a program at /opt/x/bin/test this is /opt/x/share: the installed tree is found relative
    // to the executable's folder, not under a fixed root.
    const auto share = besideExecutable.parent_path() / "share";
    const bool shareExisted = fs::exists(share);
    const auto installed = share / "vornelstead" / "resource-path-installed-test.wav";
    fs::create_directories(installed.parent_path());
    test::writeFile(installed, "RIFF");

    EXPECT_EQ(resourcePath("resource-path-installed-test.wav"), installed.string());

    // A copy beside the executable still wins over the installed one.
    const auto beside = besideExecutable / "resource-path-installed-test.wav";
    test::writeFile(beside, "RIFF");
    EXPECT_EQ(resourcePath("resource-path-installed-test.wav"), beside.string());

    // Files go first, then the inner folder, then share, since remove deletes a folder only when
    // it is empty.
    fs::remove(beside);
    fs::remove(installed);
    std::error_code ec; // the folders go only when nothing else is in them
    fs::remove(installed.parent_path(), ec);
    if (!shareExisted) {
        fs::remove(share, ec);
    }
}

TEST(ResourcePath, LogsWhereTheShippedFilesAreAndWhichAreMissing) {
    namespace fs = std::filesystem;
    const auto beside = fs::read_symlink("/proc/self/exe").parent_path() / "houston.wav";
    // The test writes this file and later deletes it, so it stops here rather than destroy one
    // that was already there.
    ASSERT_FALSE(fs::exists(beside));
    test::writeFile(beside, "RIFF");
    test::LogCapture log;
    logResourceLocations();
    // Removed before the checks, because a failing ASSERT returns at once and would leave the file
    // behind, which the assertion above would then trip over in the next run.
    fs::remove(beside);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[INFO] Resources: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("alarm sound " + beside.string()), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(beside.string() + " (missing)"), std::string::npos) << lines[0];
    // resourcePath returns a path even when nothing is there, so existence is tested separately;
    // where a lang folder is found, the mark is not looked for.
    if (!fs::exists(resourcePath("lang"))) {
        EXPECT_NE(lines[0].find("lang (missing)"), std::string::npos) << lines[0];
    }
}

} // namespace
