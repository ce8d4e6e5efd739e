#include "support/Unprivileged.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <system_error>

namespace test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

} // namespace

Unprivileged::Unprivileged() {
    if (::geteuid() != 0) {
        return;
    }
    // Group first: with the user switched away from root, the group could
    // no longer be changed.
    ::setfsgid(kNogroup);
    ::setfsuid(kNobody);
    switched_ = true;
}

Unprivileged::~Unprivileged() {
    if (switched_) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

uid_t Unprivileged::user() {
    return ::geteuid() == 0 ? kNobody : ::geteuid();
}

gid_t Unprivileged::group() {
    return ::geteuid() == 0 ? kNogroup : ::getegid();
}

void handOver(const std::filesystem::path& path) {
    if (::geteuid() != 0) {
        return;
    }
    std::error_code ec;
    // A file that cannot be handed over shows in the test that needs it.
    [[maybe_unused]] int changed = ::lchown(path.c_str(), kNobody, kNogroup);
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
            changed = ::lchown(entry.path().c_str(), kNobody, kNogroup);
        }
    }
}

} // namespace test
