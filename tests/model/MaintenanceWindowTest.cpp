// A maintenance window's own checks: its start as written, its length, its repeat, and the words
// for each fault.
#include "model/MaintenanceWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

MaintenanceWindow usable() {
    MaintenanceWindow w;
    w.name = "Reboot";
    w.groups = {"Web"};
    w.start = "2026-06-10 14:00";
    w.durationSeconds = 1800;
    return w;
}

TEST(MaintenanceWindow, ReadsLocalStarts) {
    EXPECT_EQ(parseLocalDateTime("2026-06-10 14:05"), (LocalDateTime{2026, 6, 10, 14, 5}));
    EXPECT_EQ(parseLocalDateTime("2024-02-29T00:00"), (LocalDateTime{2024, 2, 29, 0, 0}));
    for (const char* bad : {"", "2026-06-10", "2026-06-10 14:5", "2026-13-01 10:00", "2026-02-29 10:00",
                            "2026-06-31 10:00", "2026-06-10 24:00", "2026-06-10 10:60", "tomorrow 10:00",
                            "2026-06-10 14:00:00", "1969-12-31 23:00"}) {
        EXPECT_FALSE(parseLocalDateTime(bad)) << bad;
    }
    EXPECT_EQ(formatLocalDateTime({2026, 6, 1, 4, 7}), "2026-06-01 04:07");
}

TEST(MaintenanceWindow, NamesWhatIsWrong) {
    EXPECT_EQ(maintenanceWindowProblem(usable()), "");
    struct Case {
        const char* what;
        void (*spoil)(MaintenanceWindow&);
        const char* message;
    };
    const Case cases[] = {
        {"no name", [](MaintenanceWindow& w) { w.name.clear(); }, "A maintenance window needs a name."},
        {"nothing covered", [](MaintenanceWindow& w) { w.groups.clear(); },
         "The maintenance window \"Reboot\" covers no host and no group."},
        {"zero length", [](MaintenanceWindow& w) { w.durationSeconds = 0; },
         "The maintenance window \"Reboot\" has no length: its duration must be more than zero."},
        {"negative length", [](MaintenanceWindow& w) { w.durationSeconds = -60; },
         "The maintenance window \"Reboot\" has no length: its duration must be more than zero."},
        {"bad start", [](MaintenanceWindow& w) { w.start = "next friday"; },
         "The maintenance window \"Reboot\" has a start that cannot be read: \"next friday\" (expected "
         "YYYY-MM-DD HH:MM)."},
        {"weekly without days",
         [](MaintenanceWindow& w) {
             w.repeat = MaintenanceRepeat::Weekly;
             w.weekdays = 0;
         },
         "The maintenance window \"Reboot\" repeats weekly but on no weekday."},
        {"monthly on day 32",
         [](MaintenanceWindow& w) {
             w.repeat = MaintenanceRepeat::Monthly;
             w.monthDay = 32;
         },
         "The maintenance window \"Reboot\" repeats monthly on day 32, which no month has."},
    };
    for (const Case& c : cases) {
        MaintenanceWindow w = usable();
        c.spoil(w);
        EXPECT_EQ(maintenanceWindowProblem(w), c.message) << c.what;
    }
}

TEST(MaintenanceWindow, ReadsLengths) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"90", 5400},
        {"90m", 5400},
        {"2h", 7200},
        {"1h30m", 5400},
        {"1d", 86400},
        {"45s", 45},
        {"0", 0},
        {"-5m", -300},
        {"", std::nullopt},
        {"h", std::nullopt},
        {"2x", std::nullopt},
        {"1h30", std::nullopt},
        {"1h-30m", std::nullopt},
        {"ten minutes", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(parseDurationText(text), seconds) << text;
    }
}

TEST(MaintenanceWindow, RepeatNames) {
    for (const MaintenanceRepeat repeat : {MaintenanceRepeat::Once, MaintenanceRepeat::Daily,
                                           MaintenanceRepeat::Weekly, MaintenanceRepeat::Monthly}) {
        EXPECT_EQ(maintenanceRepeatFromName(maintenanceRepeatName(repeat)), repeat);
    }
    EXPECT_FALSE(maintenanceRepeatFromName("yearly"));
}

} // namespace
