#include "model/ConfigurationFile.h"

#include "app/FileDescriptor.h"
#include "app/Logger.h"
#include "model/FieldLimits.h"
#include "model/JsonFields.h"
#include "model/RecordError.h"
#include "model/TextCheck.h"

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
    if (version.is_number_float()) {
        const double truncated = std::trunc(version.get<double>());
        return truncated == 1.0;
    }
    if (version.is_boolean()) {
        return version.get<bool>();
    }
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
            throw RecordError(recordLabel(kind, i + 1, JsonFields::nameOf(element, nameKey)), e.part(),
                              e.problem());
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Closes a descriptor and removes the unfinished temporary file unless the
// rename has made it the real one.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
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
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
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
    return configuration;
}

std::string serializeConfiguration(const std::vector<Service>& services, const std::vector<Target>& targets) {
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
    const json root{
        {"version", 1}, {"services", std::move(serviceArray)}, {"targets", std::move(targetArray)}};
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
                       const std::vector<Target>& targets) {
    // Serialising first: an invalid text fails before any file is touched.
    const std::string text = serializeConfiguration(services, targets);

    // The new file is renamed onto the path itself: a link planted there is
    // replaced, and whatever it pointed to is never written.
    const std::filesystem::path destination(path);
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(destination, ec))) {
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    TemporaryFile temporary((folder / ("." + destination.filename().string() + ".XXXXXX")).string());
    if (!temporary.isOpen()) {
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
    const bool written = ::fchmod(temporary.fd(), kExportMode) == 0 && writeAll(temporary.fd(), text) &&
                         ::fsync(temporary.fd()) == 0;
    if (!temporary.closeFile() || !written ||
        std::rename(temporary.path().c_str(), destination.c_str()) != 0) {
        throw std::runtime_error("Write error while saving: " + path);
    }
    temporary.commit();
}
