// The uptime reads: a read on the reader thread hands its figures over through the wake-up, and a
// read that finishes after a newer one changes nothing.
#include "monitor/UptimeRefresher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A reader whose background reads wait until the test lets them finish; reads on the calling
// thread answer at once. Each read answers with its `since` as the figure of host "h".
class HeldReader {
public:
    UptimeRefresher::Figures read(std::int64_t since) {
        if (since < 0) {
            return {{"h", static_cast<double>(-since)}};
        }
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return {{"h", static_cast<double>(since)}};
    }
    void waitUntilReading() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 5s, [this] { return waiting_ > 0; }));
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool released_ = false;
};

TEST(UptimeRefresher, ABackgroundReadHandsItsFiguresOverOnce) {
    HeldReader reader;
    std::promise<void> woken;
    UptimeRefresher refresher([&](std::int64_t since) { return reader.read(since); },
                              [&] { woken.set_value(); });
    EXPECT_TRUE(refresher.startRead(7));
    reader.waitUntilReading();
    EXPECT_TRUE(refresher.reading());
    EXPECT_FALSE(refresher.startRead(8)) << "one background read at a time";
    EXPECT_FALSE(refresher.takeReady().has_value()) << "nothing before it ends";
    reader.release();
    ASSERT_EQ(woken.get_future().wait_for(5s), std::future_status::ready);
    const auto figures = refresher.takeReady();
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->at("h"), 7.0);
    EXPECT_FALSE(refresher.takeReady().has_value()) << "taken once";
    EXPECT_FALSE(refresher.reading());
}

TEST(UptimeRefresher, AnOlderReadFinishingAfterANewerOneChangesNothing) {
    HeldReader reader;
    std::promise<void> woken;
    UptimeRefresher refresher([&](std::int64_t since) { return reader.read(since); },
                              [&] { woken.set_value(); });
    ASSERT_TRUE(refresher.startRead(24));
    reader.waitUntilReading();
    // The user switches the range: a forced read on the GUI thread overtakes the running one.
    const auto fresh = refresher.readNow(-168);
    EXPECT_EQ(fresh.at("h"), 168.0);
    EXPECT_EQ(refresher.takenGeneration(), 2u);
    reader.release();
    ASSERT_EQ(woken.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(refresher.takeReady().has_value()) << "the late, older figures are dropped";
    EXPECT_EQ(refresher.takenGeneration(), 2u);
}

} // namespace
