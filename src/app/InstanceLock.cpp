#include "app/InstanceLock.h"

#include "app/FileDescriptor.h"
#include "app/Logger.h"

#include <wx/filefn.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether some process holds a POSIX lock on the file (the toolkit locks it
// with lockf). Only asked before this process opens the file itself: closing
// any descriptor of a file drops the caller's own locks on it.
bool lockedByLiveProcess(const std::string& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return false;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void removeStaleLock(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0 || lockedByLiveProcess(path)) {
        return;
    }
    if (::unlink(path.c_str()) == 0) {
        logMessage(LogLevel::INFO, "Single instance: removed the stale lock file '%s'", path.c_str());
    } else {
        logMessage(LogLevel::WARN, "Single instance: cannot remove the stale lock file '%s': %s",
                   path.c_str(), std::strerror(errno));
    }
}

} // namespace

InstanceLock::InstanceLock(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::acquire() {
    release();
    removeStaleLock(filePath());
    auto checker = std::make_unique<wxSingleInstanceChecker>();
    if (!checker->Create(wxString::FromUTF8(name_), wxString::FromUTF8(folder_))) {
        // A live holder of the file means another copy; anything else (a
        // folder without write rights) says nothing about other copies.
        return lockedByLiveProcess(filePath()) ? Outcome::AnotherRunning : Outcome::Unavailable;
    }
    if (checker->IsAnotherRunning()) {
        return Outcome::AnotherRunning;
    }
    checker_ = std::move(checker);
    return Outcome::Acquired;
}

void InstanceLock::release() {
    checker_.reset();
}

std::string instanceLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        return runtime;
    }
    return wxGetHomeDir().utf8_string();
}
