// libFuzzer target for the configuration file reader. Every text that reads
// must write, read back to the same records and write the same text again.
#include "model/ConfigurationFile.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Configuration first;
    try {
        first = parseConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0; // rejected input is fine; crashes and sanitizer reports are not
    }
    const std::string written = serializeConfiguration(first.services, first.targets);
    const Configuration second = parseConfiguration(written);
    if (second.services != first.services || second.targets != first.targets) {
        std::abort();
    }
    if (serializeConfiguration(second.services, second.targets) != written) {
        std::abort();
    }
    return 0;
}
