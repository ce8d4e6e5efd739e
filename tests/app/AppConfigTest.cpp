#include "app/AppConfig.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>

namespace {

const std::string kDefaultFile = "[General]\n"
                                 "Theme=1\n"
                                 "HideToTray=0\n"
                                 "ScanPeriod=60\n"
                                 "AlarmMode=1\n"
                                 "LargeText=0\n"
                                 "UptimeMode=0\n"
                                 "ThemeColorsOnly=0\n"
                                 "OsNotifications=1\n"
                                 "ShowGroups=1\n"
                                 "AlarmOn=0\n"
                                 "RecoveryNotifications=1\n"
                                 "ShowDescription=0\n";

// Settings in a private folder: HOME and the XDG folders point into it, so
// nothing of the real user is read or written.
class AppConfigTest : public ::testing::Test {
protected:
    // Has to be declared first, as the initialisers of the members below read its path and members
    // are initialised in declaration order. It is also destroyed last.
    test::TempDir dir;
    test::ScopedEnv home{"HOME", dir.path().string()};
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    std::filesystem::path file = dir.path() / "config" / "vornelstead.conf";

    // The fixture itself leaves the config folder uncreated, and this helper makes it on demand;
    // LoadWithoutFileGivesDefaultsAndCreatesNothing relies on the folder being absent.
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        test::writeFile(file, text);
    }
};

void expectDefaults(const AppConfig& config) {
    EXPECT_EQ(config.theme(), 1);
    EXPECT_EQ(config.language(), "en");
    EXPECT_FALSE(config.hideToTray());
    EXPECT_EQ(config.scanPeriod(), 60);
    EXPECT_EQ(config.alarmMode(), AlarmMode::Once);
    EXPECT_FALSE(config.largeText());
    EXPECT_EQ(config.uptimeMode(), 0);
    EXPECT_FALSE(config.themeColorsOnly());
    EXPECT_TRUE(config.osNotifications());
    EXPECT_TRUE(config.showGroups());
    EXPECT_EQ(config.alarmOn(), AlarmOn::TimeoutsOnly) << "existing users see no change";
    EXPECT_TRUE(config.recoveryNotifications());
    EXPECT_FALSE(config.showDescription());
    EXPECT_EQ(config.metricsListen(), "") << "no metrics are served unless asked for";
}

} // namespace

TEST_F(AppConfigTest, PathFollowsXdgConfigHome) {
    EXPECT_EQ(AppConfig().path(), file.string());
    EXPECT_EQ(defaultConfigPath(), file.string());
}

// Stands outside the fixture because it chooses the XDG values itself. An empty or relative value
// is ignored in favour of the folders under HOME; the absolute one after the loop is used as
// given, with the application's folder name added.
TEST(AppConfigPaths, FallBackToHomeWhenVariablesAreUnsetEmptyOrRelative) {
    test::TempDir dir;
    test::ScopedEnv home("HOME", dir.path().string());
    for (const char* value : {"", "relative/config"}) {
        SCOPED_TRACE(std::string("XDG value '") + value + "'");
        test::ScopedEnv config("XDG_CONFIG_HOME", value);
        test::ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(defaultConfigPath(), (dir.path() / ".config" / "vornelstead.conf").string());
        EXPECT_EQ(userDataDir(), (dir.path() / ".local" / "share" / "vornelstead").string());
    }
    test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    EXPECT_EQ(userDataDir(), (dir.path() / "data" / "vornelstead").string());
}

TEST_F(AppConfigTest, ConstructorGivesDefaultsWithoutReading) {
    writeSettings("[General]\nTheme=3\n");
    AppConfig config;
    expectDefaults(config);
}

TEST_F(AppConfigTest, LoadWithoutFileGivesDefaultsAndCreatesNothing) {
    AppConfig config;
    EXPECT_TRUE(config.load());
    expectDefaults(config);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// Every value here differs from its default, so a key that load skipped shows up as a failure.
TEST_F(AppConfigTest, LoadReadsEveryStoredValue) {
    writeSettings("[General]\nTheme=4\nLanguage=de\nHideToTray=1\nScanPeriod=120\nAlarmMode=0\n"
                  "LargeText=1\nUptimeMode=2\nThemeColorsOnly=1\nOsNotifications=0\nShowGroups=0\n"
                  "AlarmOn=1\nRecoveryNotifications=0\nShowDescription=1\n");
    AppConfig config;
    config.load();
    EXPECT_EQ(config.theme(), 4);
    EXPECT_EQ(config.language(), "de");
    EXPECT_TRUE(config.hideToTray());
    EXPECT_EQ(config.scanPeriod(), 120);
    EXPECT_EQ(config.alarmMode(), AlarmMode::EveryFailure);
    EXPECT_TRUE(config.largeText());
    EXPECT_EQ(config.uptimeMode(), 2);
    EXPECT_TRUE(config.themeColorsOnly());
    EXPECT_FALSE(config.osNotifications());
    EXPECT_FALSE(config.showGroups());
    EXPECT_EQ(config.alarmOn(), AlarmOn::AnyFailure);
    EXPECT_FALSE(config.recoveryNotifications());
    EXPECT_TRUE(config.showDescription());
}

TEST_F(AppConfigTest, LoadReadsTheAlarmOnChoiceWithinItsRange) {
    const struct {
        const char* entry;
        AlarmOn on;
    } cases[] = {{"AlarmOn=0", AlarmOn::TimeoutsOnly},        {"AlarmOn=1", AlarmOn::AnyFailure},
                 {"AlarmOn=2", AlarmOn::FailuresAndWarnings}, {"AlarmOn=5", AlarmOn::TimeoutsOnly},
                 {"AlarmOn=-2", AlarmOn::TimeoutsOnly},       {"Theme=2", AlarmOn::TimeoutsOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        writeSettings(std::string("[General]\n") + c.entry + "\n");
        AppConfig config;
        config.load();
        EXPECT_EQ(config.alarmOn(), c.on);
        EXPECT_TRUE(config.recoveryNotifications()) << "a file without the entry: on";
    }
}

// A value outside its range is none the program wrote: it is not used, its
// default applies, and one warning names it with the range.
TEST_F(AppConfigTest, LoadTakesEveryValueOnlyWithinItsRange) {
    const struct {
        const char* name;
        const char* entry;
        int theme, scanPeriod, alarmMode, uptimeMode;
        const char* warning; // nullptr: none
    } cases[] = {
        {"period at lower bound", "ScanPeriod=30", 1, 30, 1, 0, nullptr},
        {"period at upper bound", "ScanPeriod=600", 1, 600, 1, 0, nullptr},
        {"period below range", "ScanPeriod=5", 1, 60, 1, 0, "ScanPeriod=5 (not 30 to 600)"},
        {"period above range", "ScanPeriod=1000", 1, 60, 1, 0, "ScanPeriod=1000 (not 30 to 600)"},
        {"not a number", "ScanPeriod=fast", 1, 60, 1, 0, "ScanPeriod=fast (not 30 to 600)"},
        {"wider than 32 bits", "ScanPeriod=99999999999", 1, 60, 1, 0,
         "ScanPeriod=99999999999 (not 30 to 600)"},
        {"alarm mode above range", "AlarmMode=7", 1, 60, 1, 0, "AlarmMode=7 (not 0 to 2)"},
        {"alarm mode below range", "AlarmMode=-3", 1, 60, 1, 0, "AlarmMode=-3 (not 0 to 2)"},
        {"uptime mode above range", "UptimeMode=9", 1, 60, 1, 0, "UptimeMode=9 (not 0 to 3)"},
        {"uptime mode below range", "UptimeMode=-1", 1, 60, 1, 0, "UptimeMode=-1 (not 0 to 3)"},
        {"the last theme", "Theme=5", 5, 60, 1, 0, nullptr},
        {"no such theme", "Theme=42", 1, 60, 1, 0, "Theme=42 (not 0 to 5)"},
        {"a negative theme", "Theme=-5", 1, 60, 1, 0, "Theme=-5 (not 0 to 5)"},
        {"a boolean that is neither", "HideToTray=yes", 1, 60, 1, 0, "HideToTray=yes (not 0 or 1)"},
        {"an unknown log level", "LogLevel=LOUD", 1, 60, 1, 0,
         "LogLevel=LOUD (not DEBUG, INFO, WARN or ERROR)"},
        {"a huge language", "Language=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         1, 60, 1, 0, "(longer than 64 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(std::string("[General]\n") + c.entry + "\n");
        const test::LogCapture log;
        AppConfig config;
        config.load();
        EXPECT_EQ(config.theme(), c.theme);
        EXPECT_EQ(config.scanPeriod(), c.scanPeriod);
        EXPECT_EQ(static_cast<int>(config.alarmMode()), c.alarmMode);
        EXPECT_EQ(config.uptimeMode(), c.uptimeMode);
        EXPECT_FALSE(config.hideToTray());
        EXPECT_EQ(config.logLevel(), LogLevel::INFO);
        if (c.warning == nullptr) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            ASSERT_EQ(log.lines().size(), 1u) << "one warning";
            EXPECT_EQ(log.countContaining("[WARN] Settings: " + file.string() +
                                          " holds values that are not used, and their defaults apply: "),
                      1);
            EXPECT_EQ(log.countContaining(c.warning), 1) << log.lines().front();
        }
    }
}

// Files no version of the program wrote: whatever they hold, the toolkit
// never asserts (which printed a call stack on the terminal), every value
// is within its range, and one warning says what was not used.
TEST_F(AppConfigTest, AGarbageFileGivesTheDefaultsWithOneWarningAndNoAssertion) {
    std::string random;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        random.push_back(static_cast<char>(seed >> 16));
    }
    std::string manyBad = "[General]\nLogLevel=LOUD\n";
    for (const char* name :
         {"Theme", "ScanPeriod", "AlarmMode", "UptimeMode", "AlarmOn", "ActionWebhookFormat"}) {
        manyBad += std::string(name) + "=9999\n";
    }
    for (const char* name : {"HideToTray", "LargeText", "ThemeColorsOnly", "OsNotifications", "ShowGroups",
                             "RecoveryNotifications", "ShowDescription", "ActionOnWarnings"}) {
        manyBad += std::string(name) + "=2\n";
    }
    const struct {
        const char* name;
        std::string text;
        const char* warning;
    } cases[] = {
        {"an entry without a name", "[General]\n=\nTheme=3\n", "1 line(s) that are no setting"},
        {"a name of blanks", "[General]\n   =x\n", "1 line(s) that are no setting"},
        {"an unclosed group", "[General\n=\n[[[\n/General/Theme=5\n", "line(s) that are no setting"},
        {"a carriage return inside a name", "[General]\nWindowFram\r=10,20,800,600\n",
         "1 line(s) that are no setting"},
        {"a group named twice in two cases", "[General]\nTheme=2\n[general]\nTheme=3\n",
         "2 line(s) that are no setting"},
        {"a group named twice", "[General]\nTheme=2\n[General]\nTheme=3\n", "2 line(s) that are no setting"},
        {"a group named again through ..", "[General]\n[General/Sub]\n[General/Sub/..]\nTheme=3\n",
         "2 line(s) that are no setting"},
        {"a group named again through ./.", "[General]\n[General/Sub/./.]\nTheme=3\n",
         "2 line(s) that are no setting"},
        {"random bytes", random, "line(s) that are no setting"},
        {"UTF-16", std::string("\xff\xfe[\0G\0e\0n\0]\0\n\0", 14), "line(s) that are no setting"},
        {"invalid UTF-8", "[General]\nLanguage=caf\xe9\n", "1 line(s) that are no setting"},
        {"a terminal escape", "[General]\nLanguage=\x1b]0;owned\x07\n", "1 line(s) that are no setting"},
        {"NUL bytes",
         std::string("[General]\nTheme=\0"
                     "3\n",
                     19),
         "1 line(s) that are no setting"},
        {"every setting out of its range", manyBad, "Theme=9999 (not 0 to 5), "},
        {"every setting out of its range, counted", manyBad, " and 7 more"},
        {"a file of 2 MiB", "[General]\n" + std::string(std::size_t{2} << 20, '#'),
         "larger than 1 MiB, not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.text);
        const test::LogCapture log;
        AppConfig config;
        EXPECT_TRUE(config.load());
        EXPECT_GE(config.theme(), 0);
        EXPECT_LE(config.theme(), 5);
        EXPECT_GE(config.scanPeriod(), AppConfig::kMinScanPeriod);
        EXPECT_LE(config.scanPeriod(), AppConfig::kMaxScanPeriod);
        EXPECT_LE(static_cast<int>(config.alarmMode()), 2);
        EXPECT_LE(config.uptimeMode(), 3);
        EXPECT_LE(config.language().size(), 64u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.countContaining(c.warning), 1) << log.lines().front();
        // The lines are screened before the toolkit's reader sees them, so it has nothing to assert on.
        EXPECT_EQ(log.countContaining("could not take"), 0) << log.lines().front();
    }
    // What follows a bad line is still read.
    writeSettings("[General]\n=\nTheme=3\n");
    AppConfig config;
    config.load();
    EXPECT_EQ(config.theme(), 3);
    // Lines broken as CR LF read as any others.
    writeSettings("[General]\r\nTheme=4\r\nScanPeriod=90\r\n");
    {
        const test::LogCapture log;
        config.load();
        EXPECT_EQ(config.theme(), 4);
        EXPECT_EQ(config.scanPeriod(), 90);
        EXPECT_TRUE(log.lines().empty());
    }
    // The first of two groups of one name is the one read.
    writeSettings("[General]\nTheme=2\n[ /General ]\nTheme=3\n");
    config.load();
    EXPECT_EQ(config.theme(), 2);
}

TEST_F(AppConfigTest, FlappingSettingsReadAndWrittenOnceChanged) {
    AppConfig config;
    config.load();
    EXPECT_EQ(config.flapChanges(), 5);
    EXPECT_EQ(config.flapMinutes(), 30);
    config.setFlapChanges(8);
    config.setFlapMinutes(45);
    EXPECT_NE(test::readFile(file).find("FlapChanges=8\nFlapMinutes=45\n"), std::string::npos);
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.flapChanges(), 8);
    EXPECT_EQ(reread.flapMinutes(), 45);
    writeSettings("[General]\nFlapChanges=0\nFlapMinutes=100000\n");
    reread.load();
    EXPECT_EQ(reread.flapChanges(), 5) << "out of range: the default";
    EXPECT_EQ(reread.flapMinutes(), 30);
    EXPECT_NE(reread.loadWarning().find("FlapChanges"), std::string::npos) << reread.loadWarning();
}

TEST_F(AppConfigTest, SetterWritesExactlyTheSettingsInOrder) {
    AppConfig config;
    config.load();
    // Sets the value the setting already has, and the file must still appear: saving does not
    // depend on a change.
    config.setTheme(1);
    EXPECT_EQ(test::readFile(file), kDefaultFile);

    config.setLanguage("pt_BR");
    config.setAlarmMode(AlarmMode::AfterRetries);
    config.setShowGroups(false);
    EXPECT_EQ(test::readFile(file), "[General]\n"
                                    "Theme=1\n"
                                    "Language=pt_BR\n"
                                    "HideToTray=0\n"
                                    "ScanPeriod=60\n"
                                    "AlarmMode=2\n"
                                    "LargeText=0\n"
                                    "UptimeMode=0\n"
                                    "ThemeColorsOnly=0\n"
                                    "OsNotifications=1\n"
                                    "ShowGroups=0\n"
                                    "AlarmOn=0\n"
                                    "RecoveryNotifications=1\n"
                                    "ShowDescription=0\n");
    const auto entries = std::distance(std::filesystem::directory_iterator(file.parent_path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file is left beside the settings";
}

TEST_F(AppConfigTest, EverySetterStoresAndSavesItsValue) {
    AppConfig config;
    // No load comes first, so the setters start from the constructor's defaults. Each value
    // differs from its default and is checked as raw text and through a second object, so a
    // matching mistake in writing and reading cannot hide.
    config.setTheme(5);
    config.setLanguage("de");
    config.setHideToTray(true);
    config.setScanPeriod(90);
    config.setAlarmMode(AlarmMode::EveryFailure);
    config.setLargeText(true);
    config.setUptimeMode(3);
    config.setThemeColorsOnly(true);
    config.setOsNotifications(false);
    config.setShowGroups(false);
    config.setAlarmOn(AlarmOn::AnyFailure);
    config.setRecoveryNotifications(false);
    config.setShowDescription(true);
    EXPECT_EQ(test::readFile(file),
              "[General]\nTheme=5\nLanguage=de\nHideToTray=1\nScanPeriod=90\nAlarmMode=0\n"
              "LargeText=1\nUptimeMode=3\nThemeColorsOnly=1\nOsNotifications=0\n"
              "ShowGroups=0\nAlarmOn=1\nRecoveryNotifications=0\nShowDescription=1\n");
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.theme(), 5);
    EXPECT_EQ(reread.language(), "de");
    EXPECT_TRUE(reread.hideToTray());
    EXPECT_EQ(reread.scanPeriod(), 90);
    EXPECT_EQ(reread.alarmMode(), AlarmMode::EveryFailure);
    EXPECT_TRUE(reread.largeText());
    EXPECT_EQ(reread.uptimeMode(), 3);
    EXPECT_TRUE(reread.themeColorsOnly());
    EXPECT_FALSE(reread.osNotifications());
    EXPECT_FALSE(reread.showGroups());
    EXPECT_EQ(reread.alarmOn(), AlarmOn::AnyFailure);
    EXPECT_FALSE(reread.recoveryNotifications());
    EXPECT_TRUE(reread.showDescription());
}

TEST_F(AppConfigTest, TheMetricsAddressIsWrittenOnlyWhileOneIsSet) {
    AppConfig config;
    config.setMetricsListen("127.0.0.1:9947");
    EXPECT_NE(test::readFile(file).find("\nShowDescription=0\nMetricsListen=127.0.0.1:9947\n"),
              std::string::npos)
        << test::readFile(file);
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.metricsListen(), "127.0.0.1:9947");

    config.setMetricsListen("");
    EXPECT_EQ(test::readFile(file).find("MetricsListen"), std::string::npos) << test::readFile(file);
    // Reuses the object that still holds the old address, so this passes only if load resets a
    // setting whose key is gone from the file.
    reread.load();
    EXPECT_EQ(reread.metricsListen(), "");
}

TEST_F(AppConfigTest, TheActionsRoundTripAndAreWrittenOnlyWhileSet) {
    AppConfig config;
    AppConfig::Actions actions;
    actions.program = R"(["/usr/local/bin/page", "--team", "ops"])";
    actions.webhook = "https://user:pw@push.example.org/hook?token=abc";
    actions.header = "Authorization: Bearer xyz";
    actions.webhookFormat = 1;
    actions.onWarnings = true;
    config.setActions(actions);
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find("ActionWebhook=https://user:pw@push.example.org/hook?token=abc\n"), std::string::npos)
        << text;
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.actions().program, actions.program);
    EXPECT_EQ(reread.actions().webhook, actions.webhook);
    EXPECT_EQ(reread.actions().header, actions.header);
    EXPECT_EQ(reread.actions().webhookFormat, 1);
    EXPECT_TRUE(reread.actions().onWarnings);

    config.setActions({});
    EXPECT_EQ(test::readFile(file).find("Action"), std::string::npos) << test::readFile(file);
}

TEST_F(AppConfigTest, TheWindowLayoutRoundTripsAndIsWrittenOnlyWhenNotAFirstStarts) {
    AppConfig config;
    WindowLayout layout;
    layout.frame = WindowLayout::Rect{40, -20, 1024, 700};
    layout.maximized = true;
    layout.columnWidths = {{"host", 180}, {"address", 120}, {serviceColumnKey("Web; 8080=alt %"), 95}};
    layout.sortColumn = serviceColumnKey("Web; 8080=alt %");
    layout.sortDirection = 2;
    layout.filter = "Köln 10.1.";
    layout.onlyProblems = true;
    config.setWindowLayout(layout);
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find("WindowFrame=40,-20,1024,700,max\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ColumnWidths=address=120;host=180;service:Web%3B 8080%3Dalt %25=95\n"),
              std::string::npos)
        << text;
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.windowLayout(), layout);

    // A first start's layout writes nothing; a direction without a column is none.
    config.setWindowLayout({});
    EXPECT_EQ(test::readFile(file), kDefaultFile) << "nothing of the layout";
    writeSettings("[General]\nSortDirection=1\nWindowFrame=1,2,3\nColumnWidths=host=0;=5;web=abc;ok=7\n");
    reread.load();
    EXPECT_EQ(reread.windowLayout().sortDirection, 0);
    EXPECT_FALSE(reread.windowLayout().frame);
    EXPECT_EQ(reread.windowLayout().columnWidths, (std::map<std::string, int>{{"ok", 7}}));
}

TEST_F(AppConfigTest, TheLogLevelIsReadByNameAndWrittenOnlyWhenNotInfo) {
    const struct {
        const char* stored;
        LogLevel level;
    } cases[] = {{"DEBUG", LogLevel::DEBUG},
                 {"warn", LogLevel::WARN},
                 {"0", LogLevel::DEBUG},
                 {"chatty", LogLevel::INFO},
                 {"", LogLevel::INFO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettings(std::string("[General]\nLogLevel=") + c.stored + "\n");
        AppConfig config;
        config.load();
        EXPECT_EQ(config.logLevel(), c.level);
    }

    AppConfig config;
    config.setLogLevel(LogLevel::DEBUG);
    EXPECT_NE(test::readFile(file).find("\nLogLevel=DEBUG\n"), std::string::npos) << test::readFile(file);
    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.logLevel(), LogLevel::DEBUG);
    config.setLogLevel(LogLevel::INFO);
    EXPECT_EQ(test::readFile(file).find("LogLevel"), std::string::npos) << test::readFile(file);
}

TEST_F(AppConfigTest, SetScanPeriodClampsBeforeStoringAndWriting) {
    // The bounds 30 and 600 are kept, and their neighbours 29 and 601 are pulled back to them. One
    // object runs through all rows, so each save also has to replace the line of the row before.
    const struct {
        int given, stored;
    } cases[] = {{10, 30}, {29, 30}, {30, 30}, {600, 600}, {601, 600}, {-5, 30}};
    AppConfig config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        config.setScanPeriod(c.given);
        EXPECT_EQ(config.scanPeriod(), c.stored);
        EXPECT_NE(test::readFile(file).find("\nScanPeriod=" + std::to_string(c.stored) + "\n"),
                  std::string::npos);
    }
}

TEST_F(AppConfigTest, OtherSettersKeepOutOfRangeValuesUntilTheNextLoad) {
    AppConfig config;
    config.setUptimeMode(9);
    config.setAlarmMode(static_cast<AlarmMode>(7));
    EXPECT_EQ(config.uptimeMode(), 9);
    EXPECT_NE(test::readFile(file).find("\nUptimeMode=9\n"), std::string::npos);
    EXPECT_NE(test::readFile(file).find("\nAlarmMode=7\n"), std::string::npos);

    AppConfig reread;
    reread.load();
    EXPECT_EQ(reread.uptimeMode(), 0);
    EXPECT_EQ(reread.alarmMode(), AlarmMode::Once);
}

TEST_F(AppConfigTest, ExtraEntriesAndGroupsAreDroppedAtTheFirstSetter) {
    writeSettings("; hand-written\n[General]\nTheme=3\nWindowWidth=800\nScanPeriod=45\n[Other]\nKey=value\n");
    AppConfig config;
    config.load();
    EXPECT_NE(test::readFile(file).find("WindowWidth"), std::string::npos)
        << "load must not rewrite the file";
    config.setHideToTray(false);
    EXPECT_EQ(test::readFile(file), "[General]\nTheme=3\nHideToTray=0\nScanPeriod=45\nAlarmMode=1\n"
                                    "LargeText=0\nUptimeMode=0\nThemeColorsOnly=0\nOsNotifications=1\n"
                                    "ShowGroups=1\nAlarmOn=0\nRecoveryNotifications=1\nShowDescription=0\n");
}

// Until the user picks a language, none is written: the desktop's locale chooses it at each start.
TEST_F(AppConfigTest, ALanguageIsChosenOnlyOnceTheFileNamesOne) {
    {
        AppConfig config;
        config.load();
        EXPECT_FALSE(config.languageChosen());
        EXPECT_EQ(config.language(), "en");
        config.setTheme(2);
        EXPECT_EQ(test::readFile(file).find("Language="), std::string::npos) << "another setting names none";
        config.setLanguage("fr");
        EXPECT_TRUE(config.languageChosen());
    }
    AppConfig reread;
    reread.load();
    EXPECT_TRUE(reread.languageChosen());
    EXPECT_EQ(reread.language(), "fr");
}

TEST_F(AppConfigTest, LanguageTextRoundTripsLiterally) {
    // Environment references, non-ASCII text and blanks stay as they are.
    test::ScopedEnv variable("VORNELSTEAD_TEST_VALUE", "expanded");
    // Each text would come back changed by a different kind of processing: the variable replaced
    // by "expanded", the outer blanks trimmed, or the backslash taken as an escape.
    for (const std::string language : {"$VORNELSTEAD_TEST_VALUE", "ελληνικά", " padded ", "back\\slash"}) {
        SCOPED_TRACE(language);
        AppConfig config;
        config.setLanguage(language);
        AppConfig reread;
        reread.load();
        EXPECT_EQ(reread.language(), language);
    }
    AppConfig config;
    config.setLanguage("ελληνικά");
    EXPECT_NE(test::readFile(file).find("\nLanguage=ελληνικά\n"), std::string::npos);
}

TEST(AppConfigExplicitPath, UnusableFileLeavesDefaultsAndSavingFailsQuietly) {
    test::TempDir dir;
    const auto path = dir.file("settings.conf");
    std::filesystem::create_directory(path); // neither readable nor writable as a file
    AppConfig config(path.string());
    // Both load and save return true here, so their result does not tell a caller whether the file
    // was usable. The setter still changes the value in memory.
    EXPECT_TRUE(config.load());
    expectDefaults(config);
    config.setTheme(3);
    EXPECT_EQ(config.theme(), 3);
    EXPECT_TRUE(config.save());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(AppConfigExplicitPath, CreatesMissingFoldersOnSave) {
    test::TempDir dir;
    const auto file = dir.path() / "a" / "b" / "settings.conf";
    AppConfig config(file.string());
    EXPECT_EQ(config.path(), file.string());
    config.load();
    EXPECT_FALSE(std::filesystem::exists(file));
    config.setScanPeriod(300);
    EXPECT_EQ(test::readFile(file).rfind("[General]\nTheme=1\nHideToTray=0\nScanPeriod=300\n", 0), 0u);
}

TEST_F(AppConfigTest, TheSettingsFileIsTheUsersAlone) {
    // Masks the status down to the permission bits so that it compares with octal modes; 0600 is
    // read and write for the owner alone.
    const auto modeOf = [](const std::filesystem::path& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                     std::filesystem::perms::mask);
    };
    // A first setter call writes a new file.
    AppConfig fresh(file.string());
    fresh.setTheme(2);
    EXPECT_EQ(modeOf(file), 0600u);

    // A file an older version left readable by all is tightened at the next start.
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(0644));
    AppConfig upgraded(file.string());
    // load alone has to narrow the mode, before any setter runs, and Theme 2 read afterwards shows
    // that the contents survive it.
    upgraded.load();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(upgraded.theme(), 2);
    // And it stays so when written again.
    upgraded.setTheme(3);
    EXPECT_EQ(modeOf(file), 0600u);
}
