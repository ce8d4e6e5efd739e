// libFuzzer target for the host list readers (CSV, nmap XML, hosts files)
// and the host spec reader. Any input may be refused with an ImportError or
// a spec failure, never crash or trip a sanitizer; every host read is within
// the bounds of its fields, and a CSV list that reads must write and read
// back to the same hosts.
#include "model/CsvHostList.h"
#include "model/FieldLimits.h"
#include "model/HostListFile.h"
#include "model/HostPatternParser.h"
#include "model/ImportError.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::vector<Service> kCatalogue = {{"ICMP Ping", Protocol::ICMP, 0, true},
                                         {"SSH", Protocol::TCP, 22, true},
                                         {"DNS", Protocol::UDP, 53, true}};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const HostListFile::Content content = HostListFile::read(text, kCatalogue);
        for (const Target& target : content.targets) {
            check(!targetProblem(target));
        }
        for (const Service& service : content.newServices) {
            check(!serviceProblem(service));
        }
        if (content.format == HostListFile::Format::Csv) {
            const std::string written = CsvHostList::write(content.targets);
            check(CsvHostList::read(written, kCatalogue) == content.targets);
        }
    } catch (const ImportError&) {
    }
    try {
        const HostPatternParser::Expansion expansion = HostPatternParser::parseText(text);
        check(expansion.hosts.size() <= HostPatternParser::kLimit);
    } catch (const HostPatternParser::Failure&) {
    }
    return 0;
}
