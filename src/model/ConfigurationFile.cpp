/*
 * Converts between JSON configuration text and lists of services, targets and maintenance windows,
 * and reads or writes that text as a file. Loading goes from loadConfiguration to
 * parseConfiguration, which checks the version, reads services and targets, and takes the windows
 * last because they are checked against the targets. Saving builds the whole text with
 * serializeConfiguration, then writes it through a TemporaryFile that is renamed over the
 * destination. Problems detected here are thrown as std::runtime_error sentences; a faulty service
 * or host is named by position and name, a faulty window by position alone.
 */
#include "model/ConfigurationFile.h"

#include "app/FileDescriptor.h"
#include "app/Logger.h"
#include "model/FieldLimits.h"
#include "model/JsonFields.h"
#include "model/RecordError.h"
#include "model/TextCheck.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nlohmann::json;

const char* const kVersionError = "Unsupported or missing version field in configuration file.";

// The "version" member read as an integer the way the JSON library reads
// numbers (a fraction is dropped, a boolean is 0 or 1), but without letting a
// huge floating-point value overflow the conversion; a text or anything else
// is refused in a sentence.
bool isVersionOne(const json& version) {
    // 1.0 and 1.9 both count as 1. The truncated value is compared as a double, so 1e300 needs no
    // conversion to an integer.
    if (version.is_number_float()) {
        const double truncated = std::trunc(version.get<double>());
        return truncated == 1.0;
    }
    if (version.is_boolean()) {
        return version.get<bool>();
    }
    // The library counts an unsigned value as an integer too, so this test comes before the signed
    // one; a huge unsigned number is compared in its own type and cannot wrap.
    if (version.is_number_unsigned()) {
        return version.get<std::uint64_t>() == 1;
    }
    if (!version.is_number_integer()) {
        throw std::runtime_error("The member \"version\" must be the number 1, not " +
                                 JsonFields::typeName(version) + ".");
    }
    return version.get<std::int64_t>() == 1;
}

// The parser's description without the library's error code:
// "[json.exception.parse_error.101] parse error at line 2, column 5: ..."
// becomes "line 2, column 5: ...".
std::string parseErrorText(const std::string& what) {
    std::string text = what;
    if (!text.empty() && text.front() == '[') {
        const std::size_t end = text.find("] ");
        text = end == std::string::npos ? text : text.substr(end + 2);
    }
    for (const char* lead : {"parse error at ", "parse error: ", "parse error - "}) {
        if (text.starts_with(lead)) {
            return text.substr(std::string_view(lead).size());
        }
    }
    return text;
}

// Each record is named in an error by its position in the file and its name:
// "Host 3 (\"web1\"), service 2 (\"Web\"): port 70000 is outside 1 to 65535.".
template <typename Record>
std::vector<Record> readRecords(const json& root, const char* key, const char* kind, const char* nameKey) {
    std::vector<Record> records;
    // A missing key and a value that is not an array both read as an empty list, whereas
    // readWindows refuses a value of the wrong type.
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array()) {
        return records;
    }
    records.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        const json& element = (*it)[i];
        Record record;
        try {
            record.fromJson(element);
        } catch (const RecordError& e) {
            // The position is known only to this loop, so the label is added here while the part
            // and the problem are passed on; i + 1 makes the first record number 1. Other
            // exception types pass through unlabelled.
            throw RecordError(recordLabel(kind, i + 1, JsonFields::nameOf(element, nameKey)), e.part(),
                              e.problem());
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The index is the bit number in a window's weekdays mask: sun is bit 0 and sat bit 6, so mon and
// fri together give 2 + 32 = 34. Reading and writing both rely on this order.
constexpr std::array<const char*, 7> kWeekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// An absent member and a null both give the fallback; an empty text is a value and is returned as
// such. The message has no final period, because readWindows puts its label before it and a period
// after it.
std::string textMember(const json& value, const char* key, const std::string& fallback = {}) {
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("the member \"") + key + "\" must be a text, not " +
                                 JsonFields::typeName(*it));
    }
    return it->get<std::string>();
}

std::vector<std::string> textArray(const json& value, const char* key) {
    std::vector<std::string> texts;
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) {
        return texts;
    }
    if (!it->is_array()) {
        throw std::runtime_error(std::string("the member \"") + key + "\" must be an array of texts");
    }
    for (const json& element : *it) {
        if (!element.is_string()) {
            throw std::runtime_error(std::string("the member \"") + key + "\" must be an array of texts");
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// The windows of the file, each checked against the file's own hosts and the windows before it.
std::vector<MaintenanceWindow> readWindows(const json& root, const std::vector<Target>& targets) {
    std::vector<MaintenanceWindow> windows;
    const auto it = root.find("maintenance");
    if (it == root.end() || it->is_null()) {
        return windows;
    }
    if (!it->is_array()) {
        throw std::runtime_error("The member \"maintenance\" must be an array of maintenance windows.");
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        const std::string label = "Maintenance window " + std::to_string(i + 1);
        MaintenanceWindow window;
        try {
            window = maintenanceWindowFromJson((*it)[i]);
        } catch (const std::runtime_error& e) {
            // Turns a clause into a sentence, for example: Maintenance window 2: it has no
            // "durationSeconds". The problem text further down is appended as it comes, with no
            // period added.
            throw std::runtime_error(label + ": " + e.what() + ".");
        }
        const std::string problem = maintenanceWindowProblemFor(window, targets, windows);
        if (!problem.empty()) {
            throw std::runtime_error(label + ": " + problem);
        }
        // Distinct ids, so that the next window's name is checked against this one.
        window.id = static_cast<std::int64_t>(i + 1);
        windows.push_back(std::move(window));
    }
    // The ids served only the comparisons above; the windows are returned with id 0 rather than
    // with numbers that merely stand for positions in the file.
    for (MaintenanceWindow& window : windows) {
        window.id = 0;
    }
    return windows;
}

// Closes a descriptor and removes the unfinished temporary file unless the
// rename has made it the real one.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
        // mkstemp replaces the XXXXXX at the end of path_ in place, so path_ holds the real name
        // afterwards. created_ is kept apart from the descriptor, because the file must still be
        // removed when the rename fails after closeFile.
        fd_.reset(mkstemp(path_.data()));
        created_ = fd_.valid();
    }
    ~TemporaryFile() {
        closeFile();
        if (created_ && !committed_) {
            std::remove(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // True when the descriptor closed cleanly (close reports delayed write errors).
    bool closeFile() { return fd_.close(); }
    // To be called only once the rename has succeeded: the temporary name is then gone, and the
    // destructor must not try to remove it.
    void commit() { committed_ = true; }

private:
    std::string path_;
    FileDescriptor fd_;
    bool created_ = false;
    bool committed_ = false;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal that interrupts the call before a byte is taken is no failure; the same range
        // is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round starts
        // at offset 4096 with 5904 left.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An export lists the hosts of a network: for its owner only, whatever the
// umask says.
constexpr mode_t kExportMode = 0600;

} // namespace

Configuration parseConfiguration(std::string_view text) {
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // The parser quotes what it last read, which may be any bytes.
        throw std::runtime_error("JSON parse error: " +
                                 displayableText(escapeControlCharacters(parseErrorText(e.what()))));
    }
    if (!root.is_object()) {
        throw std::runtime_error(kVersionError);
    }
    const auto version = root.find("version");
    if (version == root.end() || !isVersionOne(*version)) {
        throw std::runtime_error(kVersionError);
    }
    Configuration configuration;
    configuration.services = readRecords<Service>(root, "services", "Service", "name");
    configuration.targets = readRecords<Target>(root, "targets", "Host", "hostname");
    configuration.maintenance = readWindows(root, configuration.targets);
    return configuration;
}

json maintenanceWindowToJson(const MaintenanceWindow& window) {
    // Collected for each window but stored only for weekly ones, just as monthDay is stored only
    // for monthly ones; a daily window's object has neither.
    json weekdays = json::array();
    for (std::size_t day = 0; day < kWeekdays.size(); ++day) {
        if ((window.weekdays & (1U << day)) != 0) {
            weekdays.push_back(kWeekdays.at(day));
        }
    }
    json value{{"name", window.name},
               {"hosts", window.hosts},
               {"groups", window.groups},
               {"start", window.start},
               {"durationSeconds", window.durationSeconds},
               {"repeat", maintenanceRepeatName(window.repeat)},
               {"comment", window.comment}};
    if (window.repeat == MaintenanceRepeat::Weekly) {
        value["weekdays"] = std::move(weekdays);
    }
    if (window.repeat == MaintenanceRepeat::Monthly) {
        value["monthDay"] = window.monthDay;
    }
    return value;
}

// Checks the types, the repeat, the weekday names and the day of the month, and throws clauses
// without a final period. readWindows passes the result on to maintenanceWindowProblemFor; a
// direct caller gets no such check.
MaintenanceWindow maintenanceWindowFromJson(const json& value) {
    if (!value.is_object()) {
        throw std::runtime_error("it must be an object, not " + JsonFields::typeName(value));
    }
    MaintenanceWindow window;
    window.name = textMember(value, "name");
    window.hosts = textArray(value, "hosts");
    window.groups = textArray(value, "groups");
    window.start = textMember(value, "start");
    window.comment = textMember(value, "comment");
    // The only member whose absence is refused here; the others fall back to empty, to "once" or
    // to the default of the structure.
    const auto duration = value.find("durationSeconds");
    if (duration == value.end()) {
        throw std::runtime_error("it has no \"durationSeconds\"");
    }
    const std::optional<std::int64_t> seconds = JsonFields::wholeNumber(*duration);
    if (!seconds) {
        throw std::runtime_error("its \"durationSeconds\" must be a whole number of seconds");
    }
    window.durationSeconds = *seconds;
    const std::string repeat = textMember(value, "repeat", "once");
    const std::optional<MaintenanceRepeat> known = maintenanceRepeatFromName(repeat);
    if (!known) {
        throw std::runtime_error("its \"repeat\" must be once, daily, weekly or monthly, not \"" + repeat +
                                 "\"");
    }
    window.repeat = *known;
    for (const std::string& day : textArray(value, "weekdays")) {
        const auto found = std::find(kWeekdays.begin(), kWeekdays.end(), day);
        if (found == kWeekdays.end()) {
            throw std::runtime_error("\"" + day + "\" is no weekday (sun, mon, tue, wed, thu, fri, sat)");
        }
        // The distance from the start of the table is the bit number: "tue" has index 2 and sets 1
        // << 2 = 4. A day listed twice sets the same bit again and so counts once.
        window.weekdays = static_cast<std::uint8_t>(window.weekdays | (1U << (found - kWeekdays.begin())));
    }
    if (const auto day = value.find("monthDay"); day != value.end()) {
        const std::optional<std::int64_t> number = JsonFields::wholeNumber(*day);
        if (!number || *number < 1 || *number > 31) {
            throw std::runtime_error("its \"monthDay\" must be a day of the month from 1 to 31");
        }
        window.monthDay = static_cast<int>(*number);
    }
    return window;
}

std::string serializeConfiguration(const std::vector<Service>& services, const std::vector<Target>& targets,
                                   const std::vector<MaintenanceWindow>& maintenance) {
    json serviceArray = json::array();
    for (const Service& service : services) {
        serviceArray.push_back(service.toJson());
    }
    json targetArray = json::array();
    for (const Target& target : targets) {
        targetArray.push_back(target.toJson());
    }
    // The library keeps object keys in byte order, so the file reads
    // "services", "targets", "version".
    json root{{"version", 1}, {"services", std::move(serviceArray)}, {"targets", std::move(targetArray)}};
    // Written when there are windows, so a file without any reads as before.
    if (!maintenance.empty()) {
        json windows = json::array();
        for (const MaintenanceWindow& window : maintenance) {
            windows.push_back(maintenanceWindowToJson(window));
        }
        root["maintenance"] = std::move(windows);
    }
    // With strict handling dump throws on a text that is not valid UTF-8 instead of replacing
    // bytes; saveConfiguration relies on this to fail before it creates a file.
    return root.dump(2, ' ', false, json::error_handler_t::strict);
}

Configuration loadConfiguration(const std::string& path) {
    std::error_code ec;
    // A folder opens as a stream but cannot be read.
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec)) {
        in.open(path, std::ios::in | std::ios::binary);
    }
    if (!in.is_open()) {
        throw std::runtime_error("Cannot open file: " + path);
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("Cannot open file: " + path);
    }
    return parseConfiguration(content);
}

void saveConfiguration(const std::string& path, const std::vector<Service>& services,
                       const std::vector<Target>& targets,
                       const std::vector<MaintenanceWindow>& maintenance) {
    // Serialising first: an invalid text fails before any file is touched.
    const std::string text = serializeConfiguration(services, targets, maintenance);

    // The new file is renamed onto the path itself: a link planted there is
    // replaced, and whatever it pointed to is never written.
    const std::filesystem::path destination(path);
    // symlink_status looks at the link itself, so a link to a folder is not taken for a folder and
    // gets replaced like other links.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(destination, ec))) {
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
    // The temporary file has to be in the destination's folder, because rename cannot cross file
    // systems. /home/a/net.json gives the pattern /home/a/.net.json.XXXXXX; a bare net.json has no
    // folder part, so "." stands in.
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    TemporaryFile temporary((folder / ("." + destination.filename().string() + ".XXXXXX")).string());
    if (!temporary.isOpen()) {
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
    // The mode is set before the first byte is written, and fsync comes before the rename, so that
    // after a crash the new name does not stand for data that never reached the disk. The first
    // step that fails skips the rest.
    const bool written = ::fchmod(temporary.fd(), kExportMode) == 0 && writeAll(temporary.fd(), text) &&
                         ::fsync(temporary.fd()) == 0;
    // closeFile stands first in the condition so that it runs even after a failed write; the
    // rename is reached only when writing and closing both succeeded. On failure the destructor of
    // temporary removes the unfinished file, and the destination keeps its content.
    if (!temporary.closeFile() || !written ||
        std::rename(temporary.path().c_str(), destination.c_str()) != 0) {
        throw std::runtime_error("Write error while saving: " + path);
    }
    temporary.commit();
}
