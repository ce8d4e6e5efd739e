/*
 * Loads a folder's language files into one table per code and answers text lookups from them.
 * scanLanguages fills the tables through parseLanguageText, selectLanguage picks the current code,
 * and the lookups and helpPagePath start from that code, with English as the second choice. A scan
 * has to come before selectLanguage can succeed; until then translate gives back the key. The free
 * functions at the end serve the shared instance and locate shipped files on disk.
 */
#include "app/Translator.h"

#include "app/Logger.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kFallbackLanguage = "en";
constexpr const char* kLanguageNameKey = "_language_name";

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Some other character exists by now, so this search cannot fail.
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "\n" and "\t" become a line feed and a tab. Any other backslash stays, and
// the character after it is read normally, so "\\n" gives a backslash and a
// line feed, and a trailing backslash is kept.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 't')) {
            out += value[i + 1] == 'n' ? '\n' : '\t';
            // Steps over the letter too, or it would be copied after the character it stands for.
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool readWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Shifts A to Z only, whatever the locale, so the bytes of other UTF-8 letters stay as they are.
std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The error_code overload answers false for a path that cannot be examined, instead of throwing.
bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

TranslationTable parseLanguageText(std::string_view bytes) {
    TranslationTable table;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);

        if (line.size() >= kByteOrderMark.size() && line.starts_with(kByteOrderMark)) {
            line.remove_prefix(kByteOrderMark.size());
        }
        // Has to go before the value is trimmed: trimBlanks strips spaces and tabs only, so texts
        // from a CRLF file would end in a carriage return.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // The first sign divides the line, so a value may hold more of them: "a = b=c" gives
        // "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Trimming comes before unescaping, so a blank written as an escape survives at either
        // end: "k = \tx" gives a tab and an x.
        table.insert_or_assign(std::string(trimBlanks(line.substr(0, equals))),
                               unescape(trimBlanks(line.substr(equals + 1))));
    }
    return table;
}

Translator& Translator::instance() {
    static Translator translator;
    return translator;
}

void Translator::scanLanguages(const std::string& directory) {
    languages_.clear();
    tables_.clear();

    const fs::path folder(directory);
    if (!fs::exists(folder)) { // throws on failures other than absence
        return;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Keeps one entry that cannot be examined from ending the scan: the check then answers
        // false and the entry is skipped.
        std::error_code ec;
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        const std::string fileName = entry.path().filename().string();
        const auto dot = fileName.rfind('.');
        if (dot == std::string::npos || asciiLower(fileName.substr(dot)) != ".lng") {
            continue;
        }
        std::string bytes;
        if (!readWholeFile(entry.path(), bytes)) {
            continue;
        }
        TranslationTable table = parseLanguageText(bytes);
        // A file without a single entry is not listed, so selectLanguage refuses its code.
        if (table.empty()) {
            continue;
        }
        LanguageInfo info;
        info.code = fileName.substr(0, dot);
        const auto name = table.find(kLanguageNameKey);
        info.name = name != table.end() ? name->second : info.code;
        info.path = entry.path().string();
        languages_.push_back(std::move(info));
        // `info` has been moved from, so the code is read from its new place in the list.
        tables_.insert_or_assign(languages_.back().code, std::move(table));
    }
    std::sort(languages_.begin(), languages_.end(),
              [](const LanguageInfo& a, const LanguageInfo& b) { return a.code < b.code; });
}

bool Translator::selectLanguage(const std::string& code) {
    if (!tables_.contains(code)) {
        return false;
    }
    // Set before the listener runs, so the texts it looks up are already in the new language.
    current_ = code;
    // A copy, so a listener that replaces itself does not destroy the
    // callable that is running.
    if (const auto listener = listener_) {
        listener();
    }
    return true;
}

// The pointer leads into `tables_` and must not be kept past the next scanLanguages. Null means an
// unknown language or key; a key with an empty text is found, so it does not fall back to English.
const std::string* Translator::find(const std::string& code, std::string_view key) const {
    const auto table = tables_.find(code);
    if (table == tables_.end()) {
        return nullptr;
    }
    const auto entry = table->second.find(std::string(key));
    return entry == table->second.end() ? nullptr : &entry->second;
}

std::string Translator::translate(std::string_view key) const {
    if (const auto* text = find(current_, key)) {
        return *text;
    }
    if (current_ != kFallbackLanguage) {
        if (const auto* text = find(kFallbackLanguage, key)) {
            return *text;
        }
    }
    return std::string(key);
}

std::string Translator::translateFormat(std::string_view key, std::span<const FormatArg> args) const {
    if (const auto* text = find(current_, key); text != nullptr && formatPatternFits(*text, args)) {
        return formatChecked(*text, args);
    }
    // With English current this repeats the check above with the same result, and the key is
    // returned.
    if (const auto* text = find(kFallbackLanguage, key); text != nullptr && formatPatternFits(*text, args)) {
        return formatChecked(*text, args);
    }
    return std::string(key);
}

// Only the first two letters of the code decide, so "fr-CA" counts as French too. For "files" and
// 0 the key is "files_one" in French and "files_other" in English; a negative count takes
// "_other".
std::string Translator::pluralKey(std::string_view key, long long count) const {
    // French counts 0 as one; English, German and Spanish only 1.
    const bool french = current_.size() >= 2 && (current_[0] == 'f' || current_[0] == 'F') &&
                        (current_[1] == 'r' || current_[1] == 'R');
    const bool one = count == 1 || (french && count == 0);
    return std::string(key) + (one ? "_one" : "_other");
}

void Translator::setLanguageChangedListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

std::string Translator::helpPagePath(const std::string& helpFolder) const {
    const fs::path folder(helpFolder);
    for (const std::string& page : {current_ + ".html", std::string(kFallbackLanguage) + ".html"}) {
        if (isRegularFile(folder / page)) {
            return (folder / page).string();
        }
    }
    return {};
}

wxString tr(std::string_view key) {
    return wxString::FromUTF8(Translator::instance().translate(key));
}

std::string resourcePath(const std::string& name) {
    std::error_code ec;
    // On failure `executable` is empty and `beside` is just `name`, relative to the working
    // directory; `ec` then rules out the first check.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    const fs::path beside = executable.parent_path() / name;
    if (!ec && fs::exists(beside, ec)) {
        return beside.string();
    }
    // An installed tree is found relative to the program, so an install into
    // any prefix (a package, a staging folder) works without rebuilding.
    const fs::path relative = executable.parent_path().parent_path() / "share" / "vornelstead" / name;
    // A program in /opt/x/bin looks in /opt/x/share/vornelstead. With no program path known, this
    // would search below the working directory, so it is not tried.
    if (!executable.empty() && fs::exists(relative, ec)) {
        return relative.string();
    }
#ifdef VORNELSTEAD_DATADIR
    const fs::path installed = fs::path(VORNELSTEAD_DATADIR) / name;
    if (fs::exists(installed, ec)) {
        return installed.string();
    }
#endif
    // A path comes back even when nothing exists there, so a caller has to check, as
    // logResourceLocations does.
    return beside.string();
}

// Call it after scanLanguages, or the count is 0.
void logResourceLocations() {
    const auto describe = [](const std::string& name) {
        const std::string path = resourcePath(name);
        std::error_code ec;
        return fs::exists(path, ec) ? path : path + " (missing)";
    };
    // The strings describe returns live until the call ends, so their c_str pointers hold while
    // the message is formatted.
    logMessage(LogLevel::INFO, "Resources: %zu languages in %s, help pages in %s, alarm sound %s",
               Translator::instance().languages().size(), describe("lang").c_str(), describe("help").c_str(),
               describe("houston.wav").c_str());
}
