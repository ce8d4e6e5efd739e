/*
 * Swaps TZ in the environment, calling tzset after each change; a variable that was unset is unset
 * again, not left empty.
 */
#include "support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace test {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) {
        previous_ = old;
    }
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (previous_) {
        ::setenv("TZ", previous_->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace test
