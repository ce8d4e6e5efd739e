#include "actions/ProgramRun.h"

#include "app/FileDescriptor.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The two ends of a pipe, each closed when it goes.
struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read.reset(fds[0]);
            write.reset(fds[1]);
        }
    }
    void closeWrite() { write.close(); }
};

// The spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// This process's environment with `extra` replacing variables of the same names.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::set<std::string> replaced;
    for (const auto& [name, value] : extra) {
        replaced.insert(name);
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (replaced.count(name) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : extra) {
        // A NUL would cut the value short in the C environment: leave it out.
        std::string clean = value;
        clean.erase(std::remove(clean.begin(), clean.end(), '\0'), clean.end());
        env.push_back(name + "=" + clean);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> list;
    list.reserve(words.size() + 1);
    for (auto& w : words) {
        list.push_back(w.data());
    }
    list.push_back(nullptr);
    return list;
}

// Reads what is there; returns false once nothing more is to be read now.
bool readAvailable(int fd, std::string& output, bool& open) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        const std::size_t room = ProgramRun::kOutputLimit - std::min(output.size(), ProgramRun::kOutputLimit);
        output.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
    }
    return false;
}

} // namespace

ProgramRun::Outcome ProgramRun::run(const std::vector<std::string>& argv,
                                    const std::vector<std::pair<std::string, std::string>>& extra,
                                    std::chrono::milliseconds limit, const std::function<bool()>& stopping) {
    Outcome outcome;
    if (argv.empty()) {
        outcome.error = "no program given";
        return outcome;
    }
    Pipe output;
    if (!output.read.valid()) {
        outcome.error = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), 2);
    // Nothing of ours beyond the three standard descriptors reaches the program, even a
    // descriptor a library opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // A group of its own, so that ending it at the limit ends what it started as well; the
    // default signal handling and mask, whatever this process set.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(extra);
    auto argp = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attributes, argp.data(), envp.data());
    output.closeWrite();
    if (spawned != 0) {
        outcome.error = std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;

    const auto deadline = Clock::now() + limit;
    bool open = true;
    int status = 0;
    bool exited = false;
    while (!exited) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || (stopping && stopping())) {
            break;
        }
        if (open) {
            pollfd p{output.read.get(), POLLIN, 0};
            // Wake now and then to see whether it exited while a child of its own holds the pipe.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) > 0) {
                readAvailable(output.read.get(), outcome.output, open);
            }
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left, 20)) * 1000);
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        exited = done == pid;
    }
    if (!exited) {
        outcome.timedOut = true;
        ::kill(-pid, SIGTERM);
        const auto grace = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < grace && ::waitpid(pid, &status, WNOHANG) != pid) {
            ::usleep(10 * 1000);
        }
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else {
        // What it wrote just before it ended.
        fcntl(output.read.get(), F_SETFL, O_NONBLOCK);
        while (open && outcome.output.size() < kOutputLimit &&
               readAvailable(output.read.get(), outcome.output, open)) {
        }
    }
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string ProgramRun::describe(const Outcome& outcome, std::chrono::milliseconds limit) {
    if (!outcome.started) {
        return "could not be started: " + outcome.error;
    }
    if (outcome.timedOut) {
        return "was ended after " + std::to_string(limit.count() / 1000) + " s";
    }
    if (outcome.signal != 0) {
        return std::string("was ended by signal ") + std::to_string(outcome.signal);
    }
    return "exited with status " + std::to_string(outcome.exitStatus);
}
