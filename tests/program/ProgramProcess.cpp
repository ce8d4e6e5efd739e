/*
 * Runs a program as a child process and finds or closes its windows over a separate X11
 * connection. pid_ carries the process state: it is positive while a child remains to be reaped
 * and -1 afterwards, and kill(), waitForExit() and stop() rely on that. Desktop polls the root
 * window's children, matching them by title and, if asked, by the process id they publish.
 */
#include "ProgramProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test {

ProgramProcess::ProgramProcess(const std::string& program,
                               const std::map<std::string, std::string>& environment) {
    pid_ = ::fork();
    // The child adds the given variables to the inherited environment. execl returns only on
    // failure, and then the child exits with 127; _exit avoids running the parent's exit handlers
    // in the copy. If fork fails, pid_ is -1 and the other methods do nothing.
    if (pid_ == 0) {
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0) {
        // SIGKILL cannot be caught, so the blocking wait that follows ends, and the child does not
        // remain a zombie.
        kill(SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Empty has three meanings: the limit passed, a signal ended the child, or there was no child to
// wait for. Only after a timeout is pid_ still positive. The deadline is checked after the poll,
// so a zero limit still looks once.
std::optional<int> ProgramProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the number may be given to another process, so it must not be signalled
            // again.
            pid_ = -1;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

void ProgramProcess::kill(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

void ProgramProcess::stop() {
    kill(SIGTERM);
    // A child ended by SIGTERM also gives an empty result; pid_ tells it from one that ignored the
    // signal for 10 seconds.
    if (!waitForExit(std::chrono::seconds(10)) && pid_ > 0) {
        kill(SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// A null name makes Xlib use DISPLAY. If that fails display_ is null, and windows() finds nothing.
Desktop::Desktop() : display_(XOpenDisplay(nullptr)) {}

Desktop::~Desktop() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

namespace {

std::string windowTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

pid_t windowPid(Display* display, Window window) {
    // True means look up without creating: if the atom does not exist, no window can carry the
    // property.
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (count == 1 && format == 32) {
            // Xlib returns items of format 32 as longs, which have 8 bytes on 64-bit Linux, so the
            // data is read as unsigned long.
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        // Data can be allocated even when the count is 0, so it is freed outside the check above.
        XFree(data);
    }
    return pid;
}

} // namespace

// A pid of 0 accepts windows of any process. Windows that are not viewable are skipped, so a match
// is already mapped.
std::vector<unsigned long> Desktop::windows(const std::string& title, pid_t pid) {
    std::vector<unsigned long> found;
    if (!display_) {
        return found;
    }
    XSync(display_, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Without a window manager the programs' top-level windows are children of the root.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) {
            continue;
        }
        if (windowTitle(display_, children[i]) == title &&
            (pid == 0 || windowPid(display_, children[i]) == pid)) {
            found.push_back(children[i]);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// Returns 0 on timeout, which is not a valid window id. Among several matches the first is the
// lowest in stacking order.
unsigned long Desktop::waitForWindow(const std::string& title, pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto found = windows(title, pid);
        if (!found.empty()) {
            return found.front();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks the program to close the window, as a window manager's close button would; the program
// decides what to do.
void Desktop::requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. No reply is
    // awaited, so the flush is needed to send it now.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

} // namespace test
