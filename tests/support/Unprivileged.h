#pragma once

#include <filesystem>
#include <sys/types.h>

namespace test {

// Makes the calling thread meet file permissions as an ordinary user would.
// Root passes every permission check, so a read-only file or folder is only
// read-only to root's programs when they check as someone else: as root, the
// thread's file-system user and group become "nobody" (which drops the
// capabilities that override permissions, for this thread only) until the
// object goes. As another user it changes nothing.
class Unprivileged {
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // The user the checks are made as; files a test means to be writable
    // belong to it (see handOver).
    static uid_t user();
    static gid_t group();

private:
    bool switched_ = false;
};

// Gives `path` and everything in it to Unprivileged::user(), so it is that
// user's own file or folder (as root; otherwise it already is).
void handOver(const std::filesystem::path& path);

} // namespace test
