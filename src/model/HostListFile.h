#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The files hosts are imported from, told apart by their content: our own
// configuration file (JSON), a CSV host list, an nmap XML report, and the
// lines of a hosts file.
class HostListFile {
public:
    enum class Format { Configuration, Csv, Nmap, HostsFile };

    struct Content {
        Format format = Format::HostsFile;
        std::vector<Target> targets;
        std::vector<Service> newServices; // services the hosts use that the catalogue lacks
    };

    // The largest file read; a larger one is refused unread.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} * 1024 * 1024;

    // A JSON object: the configuration; XML: a scan report; the CSV header:
    // a CSV host list; anything else: a hosts file.
    static Format detect(std::string_view text);
    // "configuration file", "CSV host list", "nmap report", "hosts file".
    static const char* formatName(Format format);

    // The hosts of a CSV list, an nmap report or a hosts file, with their
    // services taken from `catalogue`. Throws ImportError naming the line and
    // the reason; a configuration file is the configuration reader's.
    static Content read(std::string_view text, const std::vector<Service>& catalogue);

    // The whole file at `path`. Throws ImportError (line 0) when it cannot be
    // opened or read or is larger than kMaxFileBytes.
    static std::string readFile(const std::string& path);
};
