// libFuzzer target for the configuration file reader. Every text that reads
// must hold only records within their bounds, write, read back to the same
// records and write the same text again; every text refused must say why in
// a message that is UTF-8 without control characters, fit for a terminal.
#include "model/ConfigurationFile.h"
#include "model/FieldLimits.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Configuration first;
    try {
        first = parseConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception& e) {
        // Rejected input is fine; crashes, sanitizer reports and raw bytes in the message are not.
        const std::string_view message = e.what();
        if (message.empty() || !isValidUtf8(message) || containsControlCharacter(message)) {
            std::abort();
        }
        return 0;
    }
    for (const Service& service : first.services) {
        if (serviceProblem(service)) {
            std::abort();
        }
    }
    for (const Target& target : first.targets) {
        if (targetProblem(target)) {
            std::abort();
        }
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
