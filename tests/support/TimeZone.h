#pragma once

#include <optional>
#include <string>

namespace test {

// Sets the process's time zone (TZ) for as long as it lives, then puts the old one back: the C
// library's local time follows it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace test
