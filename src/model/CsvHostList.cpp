/*
 * Reads a host list from CSV text into targets and writes targets back in the same six columns.
 * read requires the header, then turns each later record into a Target: address and hostname
 * first, since later errors name the host, then the services looked up in the catalogue, the
 * period, and a last check by targetProblem. One faulty record throws an ImportError with its line
 * and rejects the whole list. startsWithHeader tests the first line alone, and save puts the text
 * from write into a file.
 */
#include "model/CsvHostList.h"

#include "model/CsvReader.h"
#include "model/FieldLimits.h"
#include "model/HostPatternParser.h"
#include "model/ImportError.h"
#include "model/ServiceNames.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace {

constexpr std::size_t kColumns = 6;

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHeader(const std::vector<std::string>& fields) {
    std::string joined;
    for (const std::string& field : fields) {
        joined += (joined.empty() ? "" : ",") + lower(trimmed(field));
    }
    return joined == CsvHostList::kHeader;
}

// An empty field means 0, which write turns back into an empty field. from_chars must consume the
// whole text, so "60s" and "1.5" are refused, as is "+60", since it takes no plus sign. Parsing
// into 64 bits lets 3000000000 be read and then refused as above 2147483647.
std::int32_t period(std::size_t line, const std::string& host, const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ImportError(line, shownText(host),
                          "the period \"" + shownText(text) + "\" is not a number of seconds.");
    }
    return static_cast<std::int32_t>(value);
}

std::vector<Service> services(std::size_t line, const std::string& host, const std::string& text,
                              const std::vector<Service>& catalogue) {
    std::vector<Service> chosen;
    std::size_t start = 0;
    // The <= allows a last round at the end of the text, where substr yields an empty name that is
    // skipped. "Web; SSH;" is cut at 3 and 8, giving Web, SSH and an empty piece at 9.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string name = trimmed(std::string_view(text).substr(start, end - start));
        if (!name.empty()) {
            const std::optional<Service> service = serviceNamed(catalogue, name);
            if (!service) {
                throw ImportError(line, shownText(host),
                                  "the catalogue has no service named \"" + shownText(name) + "\".");
            }
            chosen.push_back(*service);
        }
        start = end + 1;
    }
    // Reached with an empty field and also with one of separators only, such as ";;"; the host
    // then gets what echoService returns, so the result is never empty.
    if (chosen.empty()) {
        chosen.push_back(echoService(catalogue));
    }
    return chosen;
}

} // namespace

bool CsvHostList::startsWithHeader(std::string_view text) {
    // A UTF-8 byte order mark, which some spreadsheet programs put first, would otherwise make the
    // comparison fail.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::string_view first = text.substr(0, text.find('\n'));
    // Blanks, quotes and the carriage return of a Windows line end are dropped and letters
    // lowered, so kHeader itself has to be in lower case and without blanks to match.
    std::string compact;
    for (const char c : first) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '"') {
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return compact == kHeader;
}

std::vector<Target> CsvHostList::read(std::string_view text, const std::vector<Service>& catalogue) {
    const std::vector<CsvReader::Record> records = CsvReader::read(text);
    if (records.empty() || !isHeader(records.front().fields)) {
        throw ImportError(records.empty() ? 1 : records.front().line,
                          "the first line is not the header \"" + std::string(kHeader) + "\".");
    }
    std::vector<Target> targets;
    std::unordered_set<std::string> seen;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvReader::Record& record = records[r];
        if (record.fields.size() != kColumns) {
            throw ImportError(record.line, std::to_string(record.fields.size()) +
                                               " fields where the header has " + std::to_string(kColumns) +
                                               ".");
        }
        Target target;
        target.hostname = trimmed(record.fields[0]);
        const std::string address = trimmed(record.fields[1]);
        if (!address.empty()) {
            target.ipAddress = HostPatternParser::canonicalAddress(address);
            if (target.ipAddress.empty()) {
                throw ImportError(record.line,
                                  "\"" + shownText(address) + "\" is not an IPv4 or IPv6 address.");
            }
        }
        if (target.hostname.empty()) {
            if (target.ipAddress.empty()) {
                throw ImportError(record.line, "the host has neither a hostname nor an address.");
            }
            // The canonical address becomes the name, so rows without a hostname are told apart by
            // address in the duplicate check below.
            target.hostname = target.ipAddress;
        }
        // A spreadsheet's multi-line note becomes one line.
        std::string description = record.fields[2];
        for (char& c : description) {
            c = (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
        }
        target.description = trimmed(description);
        target.group = trimmed(record.fields[3]);
        target.services = services(record.line, target.hostname, record.fields[4], catalogue);
        target.scanPeriod = period(record.line, target.hostname, trimmed(record.fields[5]));
        if (const auto problem = targetProblem(target)) {
            throw ImportError(record.line, shownText(target.hostname), *problem);
        }
        // The first row of a hostname wins; a later one is still checked in full and then dropped.
        // The comparison is exact, so Web1 and web1 are two hosts. insert copies the name before
        // the target is moved from.
        if (seen.insert(target.hostname).second) {
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

std::string CsvHostList::write(const std::vector<Target>& targets) {
    std::string out = std::string(kHeader) + "\r\n";
    for (const Target& target : targets) {
        std::string names;
        for (const Service& service : target.services) {
            names += (names.empty() ? "" : ";") + service.name;
        }
        out += CsvReader::quoted(target.hostname) + ',' + CsvReader::quoted(target.ipAddress) + ',' +
               CsvReader::quoted(target.description) + ',' + CsvReader::quoted(target.group) + ',' +
               CsvReader::quoted(names) + ',' +
               (target.scanPeriod > 0 ? std::to_string(target.scanPeriod) : "") + "\r\n";
    }
    return out;
}

void CsvHostList::save(const std::string& path, const std::vector<Target>& targets) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("Cannot open file for writing: " + path);
    }
    out << write(targets);
    // Closing here flushes the buffer while the outcome can still be tested; a full disk may show
    // only now, and the stream's destructor would not report it.
    out.close();
    if (!out) {
        throw std::runtime_error("Write error while saving: " + path);
    }
}
