#include "actions/ActionBatcher.h"

#include <gtest/gtest.h>

namespace {

ActionEvent event(ActionEventKind kind, const std::string& host, std::int64_t started) {
    ActionEvent e;
    e.kind = kind;
    e.hosts = {{host, host, "", ""}};
    e.services = {{host, "Ping", "ICMP", 0, "Timeout", -1, ""}};
    e.startedAt = started;
    return e;
}

TEST(ActionBatcher, OutagesWithinTheWindowLeaveAsOneEvent) {
    ActionBatcher batcher(std::chrono::seconds(10));
    for (int i = 0; i < 200; ++i) {
        batcher.add(event(ActionEventKind::Outage, "h" + std::to_string(i), 1000 + i % 5), 5000 + i * 10);
    }
    EXPECT_TRUE(batcher.takeDue(14999).empty());
    ASSERT_EQ(batcher.nextDue(), 15000);
    const auto due = batcher.takeDue(15000);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].hosts.size(), 200u);
    EXPECT_EQ(due[0].services.size(), 200u);
    EXPECT_EQ(due[0].hosts.front().hostname, "h0");
    EXPECT_EQ(due[0].startedAt, 1000);
    EXPECT_FALSE(batcher.nextDue());
}

TEST(ActionBatcher, KindsAndWindowsStaySeparate) {
    ActionBatcher batcher(std::chrono::seconds(10));
    batcher.add(event(ActionEventKind::Outage, "a", 1), 0);
    batcher.add(event(ActionEventKind::Recovery, "b", 1), 2000);
    batcher.add(event(ActionEventKind::Outage, "c", 1), 9999);
    auto first = batcher.takeDue(10000);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, ActionEventKind::Outage);
    EXPECT_EQ(first[0].hosts.size(), 2u);
    // An outage after the window closed opens a new one.
    batcher.add(event(ActionEventKind::Outage, "d", 1), 10001);
    auto second = batcher.takeDue(12000);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].kind, ActionEventKind::Recovery);
    auto third = batcher.takeDue(20001);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].hosts.front().hostname, "d");
}

TEST(ActionBatcher, NoWindowMeansAtOnce) {
    ActionBatcher batcher(std::chrono::milliseconds(0));
    batcher.add(event(ActionEventKind::Outage, "a", 1), 500);
    batcher.add(event(ActionEventKind::Outage, "b", 1), 500);
    EXPECT_EQ(batcher.takeDue(500).size(), 2u);
}

TEST(ActionBatcher, TakeAllEmptiesIt) {
    ActionBatcher batcher;
    batcher.add(event(ActionEventKind::Outage, "a", 1), 0);
    batcher.add(event(ActionEventKind::Warning, "b", 1), 0);
    EXPECT_EQ(batcher.takeAll().size(), 2u);
    EXPECT_FALSE(batcher.nextDue());
}

} // namespace
