// libFuzzer target for the settings file reader. Whatever the file holds, it
// is read without a crash, a sanitizer report or a toolkit assertion (which
// the reader counts and names in its warning), and every value comes out
// within its range.
#include "app/AppConfig.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// One file in the temporary folder, rewritten for every input.
const std::string& settingsPath() {
    static const std::string path = [] {
        std::string pattern = "/tmp/vornelstead-settings-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        check(fd >= 0);
        ::close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit; // the settings store is the toolkit's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(settingsPath().c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    check(std::fclose(file) == 0);

    AppConfig config(settingsPath());
    check(config.load());
    check(!config.loadAsserted());
    check(config.theme() >= 0 && config.theme() <= 5);
    check(config.scanPeriod() >= AppConfig::kMinScanPeriod &&
          config.scanPeriod() <= AppConfig::kMaxScanPeriod);
    check(static_cast<int>(config.alarmMode()) >= 0 && static_cast<int>(config.alarmMode()) <= 2);
    check(config.uptimeMode() >= 0 && config.uptimeMode() <= 3);
    check(static_cast<int>(config.alarmOn()) >= 0 && static_cast<int>(config.alarmOn()) <= 2);
    check(config.language().size() <= 64);
    check(config.actions().webhookFormat == 0 || config.actions().webhookFormat == 1);
    return 0;
}
