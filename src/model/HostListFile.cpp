/*
 * Decides from the first characters of a text which kind of host list it is and passes it to the
 * reader for that kind. readFile() loads the bytes, read() calls detect() and dispatches, and the
 * targets come back in one Content whatever the source. Only an nmap report fills newServices.
 */
#include "model/HostListFile.h"

#include "model/CsvHostList.h"
#include "model/HostsFileReader.h"
#include "model/ImportError.h"
#include "model/NmapHostList.h"

#include <fstream>
#include <iterator>

HostListFile::Format HostListFile::detect(std::string_view text) {
    // The mark is taken off this local view only; read() passes the text on with it, and CsvReader
    // skips it again for itself.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // One character decides, without parsing, so a broken JSON or XML text still goes to its own
    // format instead of being read as a hosts file.
    if (first != std::string_view::npos && text[first] == '{') {
        return Format::Configuration;
    }
    if (first != std::string_view::npos && text[first] == '<') {
        return Format::Nmap;
    }
    if (CsvHostList::startsWithHeader(text)) {
        return Format::Csv;
    }
    return Format::HostsFile;
}

const char* HostListFile::formatName(Format format) {
    switch (format) {
    case Format::Configuration:
        return "configuration file";
    case Format::Csv:
        return "CSV host list";
    case Format::Nmap:
        return "nmap report";
    case Format::HostsFile:
        // Leaves the switch for the shared return below, which also gives a value outside the
        // enumeration a name.
        break;
    }
    return "hosts file";
}

HostListFile::Content HostListFile::read(std::string_view text, const std::vector<Service>& catalogue) {
    Content content;
    content.format = detect(text);
    switch (content.format) {
    case Format::Csv:
        content.targets = CsvHostList::read(text, catalogue);
        break;
    case Format::Nmap: {
        NmapHostList::Result result = NmapHostList::read(text, catalogue);
        content.targets = std::move(result.targets);
        content.newServices = std::move(result.newServices);
        break;
    }
    case Format::HostsFile:
        content.targets = HostsFileReader::read(text, catalogue);
        break;
    case Format::Configuration:
        throw ImportError(0, "A configuration file is read by the configuration import.");
    }
    return content;
}

std::string HostListFile::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ImportError(0, "Cannot open file: " + path);
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Measured by seeking to the end, so an oversized file is refused before memory is taken for
    // it.
    if (size > static_cast<std::streamoff>(kMaxFileBytes)) {
        throw ImportError(0, "The file " + path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                                 " MiB and is not read.");
    }
    in.seekg(0, std::ios::beg);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        throw ImportError(0, "Cannot read file: " + path);
    }
    return text;
}
