// The log window against a busy and a large log: how much of a core the GUI
// thread spends while the logger writes 2,000 lines a second for 10 s, and
// how long the window takes to show the end of a 100 MB log. Run under a
// display (Xvfb): wxWidgets is started once.
#include "app/FileLogger.h"
#include "app/LogFileReader.h"
#include "support/TempDir.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/LogWindow.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A log line of the usual shape and length (about 100 bytes).
std::string logLine(long i) {
    char line[160];
    std::snprintf(
        line, sizeof line,
        "[2026-12-15 10:00:00.000] [INFO] Scan scheduler: host-%06ld.example TCP 443 available in 12 ms",
        i % 1000000);
    return line;
}

// Runs the GUI event loop for `duration`, as the program's main loop would.
void runEventLoop(std::chrono::milliseconds duration) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(static_cast<int>(duration.count()));
    loop.Run();
}

// The logger writes 2,000 lines a second (20 every 10 ms) for 10 s into a
// log that one window follows. Reported: the GUI thread's CPU time as a
// share of one core over those 10 s, and whether every line arrived.
void BM_LogWindowFollowsBusyLog(benchmark::State& state) {
    test::TempDir dir;
    const std::string path = (dir.path() / "vornelstead.log").string();
    auto themes = std::make_shared<ThemeManager>();
    constexpr int kLinesPerSecond = 2000;
    constexpr int kSeconds = 10;
    for (auto _ : state) {
        std::filesystem::remove(path);
        auto* window = new LogWindow(nullptr, path, themes);
        window->Show();
        runEventLoop(std::chrono::milliseconds(300)); // the initial load of an empty log

        std::atomic<bool> writing{true};
        std::thread writer([&] {
            FileLogger logger(path);
            auto next = std::chrono::steady_clock::now();
            long written = 0;
            while (written < static_cast<long>(kLinesPerSecond) * kSeconds) {
                for (int i = 0; i < kLinesPerSecond / 100; ++i) {
                    logger.write(LogLevel::INFO, logLine(written++));
                }
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            writing = false;
        });
        const double cpuBefore = threadCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        runEventLoop(std::chrono::seconds(kSeconds));
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        writer.join();
        runEventLoop(std::chrono::milliseconds(500)); // the last lines
        const long shown = window->GetTextCtrl()->GetNumberOfLines() - 1;
        state.counters["gui_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["lines_shown"] = static_cast<double>(shown);
        state.counters["lines_written"] = kLinesPerSecond * kSeconds;
        window->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}
BENCHMARK(BM_LogWindowFollowsBusyLog)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A 100 MB log of about a million lines.
class LargeLog {
public:
    LargeLog() {
        path_ = (dir_.path() / "vornelstead.log").string();
        std::ofstream out(path_, std::ios::binary);
        std::string block;
        long i = 0;
        while (bytes_ < 100L * 1024 * 1024) {
            block.clear();
            for (int n = 0; n < 1000; ++n) {
                block += logLine(i++);
                block += '\n';
            }
            out << block;
            bytes_ += static_cast<long>(block.size());
        }
    }
    const std::string& path() const { return path_; }

private:
    test::TempDir dir_;
    std::string path_;
    long bytes_ = 0;
};

LargeLog& largeLog() {
    static LargeLog log;
    return log;
}

// From the window's construction until the newest 200 lines are in its text
// control (the reader's load plus the first flush).
void BM_LogWindowOpensLargeLog(benchmark::State& state) {
    const std::string& path = largeLog().path();
    auto themes = std::make_shared<ThemeManager>();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto* window = new LogWindow(nullptr, path, themes);
        window->Show();
        while (window->IsLoading()) {
            std::this_thread::yield();
        }
        window->Flush();
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (window->GetTextCtrl()->GetNumberOfLines() < 200) {
            state.SkipWithError("the window did not show the newest lines");
        }
        window->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}
BENCHMARK(BM_LogWindowOpensLargeLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The reader alone: the newest 200 lines of the 100 MB log, read backwards.
void BM_LogReaderTailOfLargeLog(benchmark::State& state) {
    const std::string& path = largeLog().path();
    for (auto _ : state) {
        LogFileReader reader(path, 200);
        benchmark::DoNotOptimize(reader.readTail().lines.size());
    }
}
BENCHMARK(BM_LogReaderTailOfLargeLog)->Unit(benchmark::kMicrosecond);

} // namespace
