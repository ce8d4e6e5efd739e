#include "app/AppConfig.h"

#include "app/Logger.h"

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kAppName = "Vornelstead";
// The system-wide file wxFileConfig would pick on Unix. Both paths are given
// in full, with wxCONFIG_USE_RELATIVE_PATH, so that wxFileConfig never asks
// wxStandardPaths for its folders: that asserts when there is no wxApp.
constexpr const char* kGlobalFile = "/etc/Vornelstead.conf";
constexpr int kMinAlarmMode = 0;
constexpr int kMaxAlarmMode = 2;
constexpr int kMinAlarmOn = 0;
constexpr int kMaxAlarmOn = 1;
constexpr int kMinUptimeMode = 0;
constexpr int kMaxUptimeMode = 3;

std::string homeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

// The XDG base directory rules: a variable that is unset, empty or relative
// is ignored in favour of the default below the home folder.
std::string xdgDir(const char* variable, const char* homeRelativeDefault) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    return homeDir() + "/" + homeRelativeDefault;
}

// The store for reading: the settings file, with the system-wide file enabled
// as a source of defaults. Values are taken literally: no "$VAR" expansion.
std::unique_ptr<wxFileConfig> openStore(const std::string& path) {
    auto store = std::make_unique<wxFileConfig>(kAppName, kAppName, wxString::FromUTF8(path), kGlobalFile,
                                                wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE |
                                                    wxCONFIG_USE_RELATIVE_PATH);
    store->SetExpandEnvVars(false);
    return store;
}

int readInt(const wxFileConfig& store, const char* key, int fallback) {
    long value = 0;
    if (!store.Read(key, &value)) {
        return fallback;
    }
    // The settings are 32-bit; a wider stored number saturates.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool readBool(const wxFileConfig& store, const char* key, bool fallback) {
    long value = 0;
    if (!store.Read(key, &value)) {
        return fallback;
    }
    return value != 0;
}

std::string readText(const wxFileConfig& store, const char* key) {
    wxString value;
    return store.Read(key, &value) ? value.utf8_string() : std::string();
}

// The window's layout, each value only when it is not a first start's.
void writeLayout(wxFileConfig& store, const WindowLayout& layout) {
    if (const std::string frame = layout.frameText(); !frame.empty()) {
        store.Write("/General/WindowFrame", wxString::FromUTF8(frame));
    }
    if (const std::string widths = layout.widthsText(); !widths.empty()) {
        store.Write("/General/ColumnWidths", wxString::FromUTF8(widths));
    }
    if (!layout.sortColumn.empty() && layout.sortDirection != 0) {
        store.Write("/General/SortColumn", wxString::FromUTF8(layout.sortColumn));
        store.Write("/General/SortDirection", static_cast<long>(layout.sortDirection));
    }
    if (!layout.filter.empty()) {
        store.Write("/General/Filter", wxString::FromUTF8(layout.filter));
    }
    if (layout.onlyProblems) {
        store.Write("/General/OnlyProblems", true);
    }
}

// The settings are the user's own: no group or other bits (the owner's stay
// as they are). wxTempFile makes the new file with the umask's mode.
void keepPrivate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), st.st_mode & 0700);
    }
}

} // namespace

AppConfig::AppConfig() : AppConfig(defaultConfigPath()) {}

AppConfig::AppConfig(std::string path) : path_(std::move(path)) {}

bool AppConfig::load() {
    // A file written by an older version may still be readable by others.
    keepPrivate(path_);
    // A missing, unreadable or damaged file quietly leaves the defaults.
    wxLogNull quiet;
    const auto store = openStore(path_);
    theme_ = readInt(*store, "/General/Theme", 1);
    wxString language;
    languageChosen_ = store->Read("/General/Language", &language);
    language_ = languageChosen_ ? language.utf8_string() : std::string("en");
    hideToTray_ = readBool(*store, "/General/HideToTray", false);
    scanPeriod_.store(std::clamp(readInt(*store, "/General/ScanPeriod", 60), kMinScanPeriod, kMaxScanPeriod));
    alarmMode_ = static_cast<AlarmMode>(
        std::clamp(readInt(*store, "/General/AlarmMode", static_cast<int>(AlarmMode::Once)), kMinAlarmMode,
                   kMaxAlarmMode));
    largeText_ = readBool(*store, "/General/LargeText", false);
    uptimeMode_ = std::clamp(readInt(*store, "/General/UptimeMode", 0), kMinUptimeMode, kMaxUptimeMode);
    themeColorsOnly_ = readBool(*store, "/General/ThemeColorsOnly", false);
    osNotifications_ = readBool(*store, "/General/OsNotifications", true);
    showGroups_ = readBool(*store, "/General/ShowGroups", true);
    alarmOn_ = static_cast<AlarmOn>(
        std::clamp(readInt(*store, "/General/AlarmOn", static_cast<int>(AlarmOn::TimeoutsOnly)), kMinAlarmOn,
                   kMaxAlarmOn));
    recoveryNotifications_ = readBool(*store, "/General/RecoveryNotifications", true);
    showDescription_ = readBool(*store, "/General/ShowDescription", false);
    wxString metrics;
    metricsListen_ = store->Read("/General/MetricsListen", &metrics) ? metrics.utf8_string() : std::string();
    actions_.program = readText(*store, "/General/ActionProgram");
    actions_.webhook = readText(*store, "/General/ActionWebhook");
    actions_.header = readText(*store, "/General/ActionWebhookHeader");
    actions_.webhookFormat = std::clamp(readInt(*store, "/General/ActionWebhookFormat", 0), 0, 1);
    actions_.onWarnings = readBool(*store, "/General/ActionOnWarnings", false);
    windowLayout_ = WindowLayout();
    windowLayout_.readFrame(readText(*store, "/General/WindowFrame"));
    windowLayout_.readWidths(readText(*store, "/General/ColumnWidths"));
    windowLayout_.sortColumn = readText(*store, "/General/SortColumn");
    windowLayout_.sortDirection =
        windowLayout_.sortColumn.empty() ? 0 : std::clamp(readInt(*store, "/General/SortDirection", 0), 0, 2);
    windowLayout_.filter = readText(*store, "/General/Filter");
    windowLayout_.onlyProblems = readBool(*store, "/General/OnlyProblems", false);
    wxString level;
    logLevel_ = LogLevel::INFO;
    if (store->Read("/General/LogLevel", &level)) {
        logLevel_ = logLevelNamed(level.utf8_string()).value_or(LogLevel::INFO);
    }
    return true;
}

bool AppConfig::save() const {
    // The settings are written into an empty store in memory and the file
    // is then replaced in one step (written beside it, then renamed), so a
    // failed write leaves the previous file in place instead of none at all.
    wxLogNull quiet;
    wxStringInputStream nothing(wxEmptyString);
    wxFileConfig store(nothing, wxConvUTF8);
    store.Write("/General/Theme", static_cast<long>(theme_));
    // Until the user chooses one, the language follows the desktop's locale at each start.
    if (languageChosen_) {
        store.Write("/General/Language", wxString::FromUTF8(language_));
    }
    store.Write("/General/HideToTray", hideToTray_);
    store.Write("/General/ScanPeriod", static_cast<long>(scanPeriod()));
    store.Write("/General/AlarmMode", static_cast<long>(alarmMode_));
    store.Write("/General/LargeText", largeText_);
    store.Write("/General/UptimeMode", static_cast<long>(uptimeMode_));
    store.Write("/General/ThemeColorsOnly", themeColorsOnly_);
    store.Write("/General/OsNotifications", osNotifications_);
    store.Write("/General/ShowGroups", showGroups_);
    store.Write("/General/AlarmOn", static_cast<long>(alarmOn_));
    store.Write("/General/RecoveryNotifications", recoveryNotifications_);
    store.Write("/General/ShowDescription", showDescription_);
    // Serving metrics is an opt-in: the file names it only once it is on.
    if (!metricsListen_.empty()) {
        store.Write("/General/MetricsListen", wxString::FromUTF8(metricsListen_));
    }
    // The actions likewise; the file is the user's alone (0600), which is what keeps a webhook's
    // token or password from other users.
    if (!actions_.program.empty()) {
        store.Write("/General/ActionProgram", wxString::FromUTF8(actions_.program));
    }
    if (!actions_.webhook.empty()) {
        store.Write("/General/ActionWebhook", wxString::FromUTF8(actions_.webhook));
    }
    if (!actions_.header.empty()) {
        store.Write("/General/ActionWebhookHeader", wxString::FromUTF8(actions_.header));
    }
    if (actions_.webhookFormat != 0) {
        store.Write("/General/ActionWebhookFormat", static_cast<long>(actions_.webhookFormat));
    }
    if (actions_.onWarnings) {
        store.Write("/General/ActionOnWarnings", true);
    }
    writeLayout(store, windowLayout_);
    if (logLevel_ != LogLevel::INFO) {
        store.Write("/General/LogLevel", wxString(logLevelName(logLevel_)));
    }

    wxMemoryOutputStream text;
    std::error_code ec;
    if (const auto folder = std::filesystem::path(path_).parent_path(); !folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    wxTempFile file;
    const bool written = store.Save(text, wxConvUTF8) && file.Open(wxString::FromUTF8(path_)) &&
                         file.Write(text.GetOutputStreamBuffer()->GetBufferStart(), text.GetSize()) &&
                         file.Commit();
    if (!written) {
        logMessage(LogLevel::ERROR, "Settings: cannot write %s", path_.c_str());
    }
    keepPrivate(path_);
    return true;
}

void AppConfig::setTheme(int theme) {
    theme_ = theme;
    save();
}

void AppConfig::setLanguage(const std::string& language) {
    language_ = language;
    languageChosen_ = true;
    save();
}

void AppConfig::setHideToTray(bool hide) {
    hideToTray_ = hide;
    save();
}

void AppConfig::setScanPeriod(int seconds) {
    scanPeriod_.store(std::clamp(seconds, kMinScanPeriod, kMaxScanPeriod));
    save();
}

void AppConfig::setAlarmMode(AlarmMode mode) {
    alarmMode_ = mode;
    save();
}

void AppConfig::setLargeText(bool large) {
    largeText_ = large;
    save();
}

void AppConfig::setUptimeMode(int mode) {
    uptimeMode_ = mode;
    save();
}

void AppConfig::setThemeColorsOnly(bool themeColorsOnly) {
    themeColorsOnly_ = themeColorsOnly;
    save();
}

void AppConfig::setOsNotifications(bool show) {
    osNotifications_ = show;
    save();
}

void AppConfig::setShowGroups(bool show) {
    showGroups_ = show;
    save();
}

std::string userConfigDir() {
    return xdgDir("XDG_CONFIG_HOME", ".config");
}

std::string defaultConfigPath() {
    return userConfigDir() + "/vornelstead.conf";
}

std::string userDataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share") + "/vornelstead";
}

void AppConfig::setAlarmOn(AlarmOn on) {
    alarmOn_ = on;
    save();
}

void AppConfig::setRecoveryNotifications(bool show) {
    recoveryNotifications_ = show;
    save();
}

void AppConfig::setShowDescription(bool show) {
    showDescription_ = show;
    save();
}

void AppConfig::setMetricsListen(const std::string& listen) {
    metricsListen_ = listen;
    save();
}

void AppConfig::setActions(const Actions& actions) {
    actions_ = actions;
    save();
}

void AppConfig::setWindowLayout(const WindowLayout& layout) {
    windowLayout_ = layout;
    save();
}

void AppConfig::setLogLevel(LogLevel level) {
    logLevel_ = level;
    save();
}
