#include "app/AppConfig.h"

#include "app/Logger.h"

#include <wx/debug.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The system-wide file, a source of defaults for what the user's file does not
// hold. Both files are read here and given to the toolkit's reader as text,
// so that it never asks wxStandardPaths for its folders (that asserts when
// there is no wxApp) and never sees a line it would assert on.
constexpr const char* kGlobalFile = "/etc/Vornelstead.conf";
constexpr int kMinAlarmMode = 0;
constexpr int kMaxAlarmMode = 2;
constexpr int kMinAlarmOn = 0;
constexpr int kMaxAlarmOn = 2;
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

// A settings file larger than this is not read: it is none the program wrote.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
// The texts of the settings: a language code, a listen address, and the
// actions' program, webhook and header (which the actions layer checks).
constexpr std::size_t kMaxLanguageBytes = 64;
constexpr std::size_t kMaxAddressBytes = 1024;
constexpr std::size_t kMaxActionBytes = 4096;
constexpr int kMinTheme = 0;
constexpr int kMaxTheme = 5;
constexpr int kMaxListedRejects = 8;

bool holdsControlByte(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// The group a "[...]" line opens, as the toolkit's reader resolves it:
// its path with blanks trimmed from each part, empty parts and "." left
// out, ".." going up ("[General/Sub/..]" is "[General]"), in any case. The
// reader keeps a "." part's dot for the part after it, so "Sub/./." goes up
// as "Sub/.." does and "./x" names ".x".
std::string groupKey(std::string_view header) {
    const std::size_t close = header.find(']');
    const std::string_view path =
        header.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    std::vector<std::string> parts;
    std::string dot; // a "." part's dot, carried into the next part
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view trimmed = path.substr(start, end - start);
        start = end + 1;
        const std::size_t first = trimmed.find_first_not_of(" \t");
        trimmed = first == std::string_view::npos
                      ? std::string_view()
                      : trimmed.substr(first, trimmed.find_last_not_of(" \t") - first + 1);
        const std::string part = std::exchange(dot, std::string()) + std::string(trimmed);
        if (part == ".") {
            dot = ".";
        } else if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty()) {
            parts.emplace_back(part);
        }
    }
    std::string key;
    for (const std::string& part : parts) {
        key += "/" + part;
    }
    // The toolkit compares group names without regard to case.
    return wxString::FromUTF8(key).Lower().utf8_string();
}

// The lines of a settings file that the toolkit's reader may be given: a
// line with a control byte, one that is not UTF-8 and one with an empty
// name ("=x", on which the toolkit asserts) are left out and counted.
struct SettingsText {
    std::string text;
    std::size_t linesLeftOut = 0;
    bool tooLarge = false;
};

SettingsText readSettingsText(const std::string& path) {
    SettingsText result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return result;
    }
    std::string content;
    content.resize(kMaxSettingsBytes + 1);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxSettingsBytes) {
        result.tooLarge = true;
        return result;
    }
    std::set<std::string> groups;
    bool inRepeatedGroup = false;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // A line break written as CR LF; a CR anywhere else is a control byte.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(" \t\r");
        const bool namesNothing = first != std::string_view::npos && line[first] == '=';
        if (first != std::string_view::npos && line[first] == '[') {
            // A group named twice makes the toolkit's reader assert: the
            // second one and its entries are left out.
            inRepeatedGroup = !groups.insert(groupKey(line.substr(first))).second;
        }
        if (inRepeatedGroup || holdsControlByte(line) || namesNothing ||
            wxString::FromUTF8(line.data(), line.size()).empty() != line.empty()) {
            ++result.linesLeftOut;
            continue;
        }
        result.text.append(line).push_back('\n');
    }
    return result;
}

// The store for reading one file's screened text. Values are taken
// literally: no "$VAR" expansion.
std::unique_ptr<wxFileConfig> openStore(const std::string& text) {
    wxStringInputStream stream(wxString::FromUTF8(text));
    auto store = std::make_unique<wxFileConfig>(stream, wxConvUTF8);
    store->SetExpandEnvVars(false);
    return store;
}

// While the settings are read, a toolkit assertion (a file no version of
// the program wrote) is counted, never printed with a call stack on the
// user's terminal.
class QuietAssertions {
public:
    QuietAssertions() : previous_(wxSetAssertHandler(&QuietAssertions::count)) {}
    ~QuietAssertions() { wxSetAssertHandler(previous_); }
    QuietAssertions(const QuietAssertions&) = delete;
    QuietAssertions& operator=(const QuietAssertions&) = delete;
    static int counted() { return counted_.load(); }

private:
    static void count(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++counted_; }
    static inline std::atomic<int> counted_{0};
    wxAssertHandler_t previous_;
};

// Reads the settings of the user's file, then of the system-wide one, each
// value checked against its range; a value outside it is noted and its
// default used.
class SettingsReader {
public:
    SettingsReader(const wxFileConfig& local, const wxFileConfig& global) : local_(local), global_(global) {}

    int integer(const char* name, int fallback, int least, int most) {
        const std::optional<wxString> text = raw(name);
        if (!text) {
            return fallback;
        }
        long value = 0;
        if (!text->ToLong(&value) || value < least || value > most) {
            reject(name, *text, "not " + std::to_string(least) + " to " + std::to_string(most));
            return fallback;
        }
        return static_cast<int>(value);
    }

    bool flag(const char* name, bool fallback) {
        const std::optional<wxString> text = raw(name);
        if (!text) {
            return fallback;
        }
        if (*text != "0" && *text != "1") {
            reject(name, *text, "not 0 or 1");
            return fallback;
        }
        return *text == "1";
    }

    std::optional<std::string> text(const char* name, std::size_t limit) {
        const std::optional<wxString> value = raw(name);
        if (!value) {
            return std::nullopt;
        }
        const std::string utf8 = value->utf8_string();
        if (utf8.size() > limit) {
            reject(name, *value, "longer than " + std::to_string(limit) + " bytes");
            return std::nullopt;
        }
        return utf8;
    }

    void reject(const std::string& name, const wxString& value, const std::string& why) {
        ++rejected_;
        if (rejected_ <= kMaxListedRejects) {
            std::string shown = value.utf8_string();
            if (shown.size() > 40) {
                shown = shown.substr(0, 40) + "...";
            }
            listed_ += (listed_.empty() ? "" : ", ") + name + "=" + shown + " (" + why + ")";
        }
    }
    int rejected() const { return rejected_; }
    const std::string& listed() const { return listed_; }

private:
    std::optional<wxString> raw(const char* name) const {
        const wxString key = wxString("/General/") + name;
        wxString value;
        if (local_.Read(key, &value) || global_.Read(key, &value)) {
            return value;
        }
        return std::nullopt;
    }

    const wxFileConfig& local_;
    const wxFileConfig& global_;
    int rejected_ = 0;
    std::string listed_;
};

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
    // A missing or unreadable file quietly leaves the defaults; a damaged
    // one gives its defaults too, with one warning that says what was left out.
    wxLogNull quiet;
    const QuietAssertions assertions;
    const int assertionsBefore = QuietAssertions::counted();
    loadWarning_.clear();
    const SettingsText localText = readSettingsText(path_);
    const SettingsText globalText = readSettingsText(kGlobalFile);
    const auto local = openStore(localText.text);
    const auto global = openStore(globalText.text);
    SettingsReader read(*local, *global);

    theme_ = read.integer("Theme", 1, kMinTheme, kMaxTheme);
    const std::optional<std::string> language = read.text("Language", kMaxLanguageBytes);
    languageChosen_ = language.has_value();
    language_ = language.value_or("en");
    hideToTray_ = read.flag("HideToTray", false);
    scanPeriod_.store(read.integer("ScanPeriod", 60, kMinScanPeriod, kMaxScanPeriod));
    alarmMode_ = static_cast<AlarmMode>(
        read.integer("AlarmMode", static_cast<int>(AlarmMode::Once), kMinAlarmMode, kMaxAlarmMode));
    largeText_ = read.flag("LargeText", false);
    uptimeMode_ = read.integer("UptimeMode", 0, kMinUptimeMode, kMaxUptimeMode);
    themeColorsOnly_ = read.flag("ThemeColorsOnly", false);
    osNotifications_ = read.flag("OsNotifications", true);
    showGroups_ = read.flag("ShowGroups", true);
    alarmOn_ = static_cast<AlarmOn>(
        read.integer("AlarmOn", static_cast<int>(AlarmOn::TimeoutsOnly), kMinAlarmOn, kMaxAlarmOn));
    recoveryNotifications_ = read.flag("RecoveryNotifications", true);
    showDescription_ = read.flag("ShowDescription", false);
    metricsListen_ = read.text("MetricsListen", kMaxAddressBytes).value_or("");
    actions_.program = read.text("ActionProgram", kMaxActionBytes).value_or("");
    actions_.webhook = read.text("ActionWebhook", kMaxActionBytes).value_or("");
    actions_.header = read.text("ActionWebhookHeader", kMaxActionBytes).value_or("");
    actions_.webhookFormat = read.integer("ActionWebhookFormat", 0, 0, 1);
    actions_.onWarnings = read.flag("ActionOnWarnings", false);
    windowLayout_ = WindowLayout();
    windowLayout_.readFrame(read.text("WindowFrame", kMaxActionBytes).value_or(""));
    windowLayout_.readWidths(read.text("ColumnWidths", kMaxActionBytes).value_or(""));
    windowLayout_.sortColumn = read.text("SortColumn", kMaxAddressBytes).value_or("");
    windowLayout_.sortDirection = read.integer("SortDirection", 0, 0, 2);
    if (windowLayout_.sortColumn.empty()) {
        windowLayout_.sortDirection = 0;
    }
    windowLayout_.filter = read.text("Filter", kMaxAddressBytes).value_or("");
    windowLayout_.onlyProblems = read.flag("OnlyProblems", false);
    flapChanges_ = read.integer("FlapChanges", 5, 1, 100);
    flapMinutes_ = read.integer("FlapMinutes", 30, 1, 1440);
    logLevel_ = LogLevel::INFO;
    if (const std::optional<std::string> level = read.text("LogLevel", kMaxLanguageBytes)) {
        if (const std::optional<LogLevel> named = logLevelNamed(*level)) {
            logLevel_ = *named;
        } else {
            read.reject("LogLevel", wxString::FromUTF8(*level), "not DEBUG, INFO, WARN or ERROR");
        }
    }

    for (const SettingsText* file : {&localText, &globalText}) {
        if (file->tooLarge) {
            read.reject(file == &localText ? path_ : kGlobalFile, "...",
                        "larger than " + std::to_string(kMaxSettingsBytes >> 20) + " MiB, not read");
        }
    }
    const std::size_t leftOut = localText.linesLeftOut + globalText.linesLeftOut;
    const int asserted = QuietAssertions::counted() - assertionsBefore;
    loadAsserted_ = asserted > 0;
    if (read.rejected() > 0 || leftOut > 0 || asserted > 0) {
        std::string what = read.listed();
        if (read.rejected() > kMaxListedRejects) {
            what += " and " + std::to_string(read.rejected() - kMaxListedRejects) + " more";
        }
        if (leftOut > 0) {
            what += (what.empty() ? "" : "; ") + std::to_string(leftOut) + " line(s) that are no setting";
        }
        if (asserted > 0) {
            what += (what.empty() ? "" : "; ") + std::string("text the settings reader could not take");
        }
        loadWarning_ =
            "Settings: " + path_ + " holds values that are not used, and their defaults apply: " + what;
        logMessage(LogLevel::WARN, "%s", loadWarning_.c_str());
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
    // Written once they differ from the defaults, so older files stay as they were.
    if (flapChanges_ != 5 || flapMinutes_ != 30) {
        store.Write("/General/FlapChanges", static_cast<long>(flapChanges_));
        store.Write("/General/FlapMinutes", static_cast<long>(flapMinutes_));
    }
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

void AppConfig::setFlapChanges(int changes) {
    flapChanges_ = std::clamp(changes, 1, 100);
    save();
}

void AppConfig::setFlapMinutes(int minutes) {
    flapMinutes_ = std::clamp(minutes, 1, 1440);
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
