// A maintenance window's own checks: its start as written, its length, its repeat, and the words
// for each fault.
#include "model/MaintenanceWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// A window that passes every check, as the first assertion of NamesWhatIsWrong confirms. The cases
// there each spoil it in one respect, so the message can come only from that fault. The repeat is
// left at its default.
MaintenanceWindow usable() {
    MaintenanceWindow w;
    w.name = "Reboot";
    w.groups = {"Web"};
    w.start = "2026-06-10 14:00";
    w.durationSeconds = 1800;
    return w;
}

// The date and time may be separated by a blank or a T.
TEST(MaintenanceWindow, ReadsLocalStarts) {
    EXPECT_EQ(parseLocalDateTime("2026-06-10 14:05"), (LocalDateTime{2026, 6, 10, 14, 5}));
    EXPECT_EQ(parseLocalDateTime("2024-02-29T00:00"), (LocalDateTime{2024, 2, 29, 0, 0}));
    // Days are checked against the real calendar: 29 February is read for 2024 but not for 2026,
    // and June has no 31st. Hour 24, minute 60, a one-digit minute, seconds and a date before 1970
    // are refused too.
    for (const char* bad : {"", "2026-06-10", "2026-06-10 14:5", "2026-13-01 10:00", "2026-02-29 10:00",
                            "2026-06-31 10:00", "2026-06-10 24:00", "2026-06-10 10:60", "tomorrow 10:00",
                            "2026-06-10 14:00:00", "1969-12-31 23:00"}) {
        EXPECT_FALSE(parseLocalDateTime(bad)) << bad;
    }
    // Every part is padded with zeros to its full width, so the result has the form that the
    // parser reads.
    EXPECT_EQ(formatLocalDateTime({2026, 6, 1, 4, 7}), "2026-06-01 04:07");
}

// An empty string means that the window is usable. A fault in the name itself is reported without
// quoting the name, so an overlong or broken one does not end up in the message.
TEST(MaintenanceWindow, NamesWhatIsWrong) {
    EXPECT_EQ(maintenanceWindowProblem(usable()), "");
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing and
        // convert to one.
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
             // The repeat has to be set along with the empty weekdays, as the fault lies in the
             // two together.
             w.repeat = MaintenanceRepeat::Weekly;
             w.weekdays = 0;
         },
         "The maintenance window \"Reboot\" repeats weekly but on no weekday."},
        {"monthly on day 32",
         [](MaintenanceWindow& w) {
             w.repeat = MaintenanceRepeat::Monthly;
             // One past the longest month, so no month could ever hold the window.
             w.monthDay = 32;
         },
         "The maintenance window \"Reboot\" repeats monthly on day 32, which no month has."},
        {"name too long", [](MaintenanceWindow& w) { w.name = std::string(1025, 'n'); },
         "A maintenance window cannot be kept: the name is 1025 bytes long; at most 1024 are allowed."},
        {"name with a line break", [](MaintenanceWindow& w) { w.name = "Re\nboot"; },
         "A maintenance window cannot be kept: the name holds a control character (U+000A)."},
        {"comment too long", [](MaintenanceWindow& w) { w.comment = std::string(5000, 'c'); },
         "The maintenance window \"Reboot\" cannot be kept: the comment is 5000 bytes long; at most 1024 are "
         "allowed."},
        {"comment with an escape", [](MaintenanceWindow& w) { w.comment = "new \x1b[2Jdisks"; },
         "The maintenance window \"Reboot\" cannot be kept: the comment holds a control character (U+001B)."},
        {"comment not UTF-8", [](MaintenanceWindow& w) { w.comment = "caf\xe9"; },
         "The maintenance window \"Reboot\" cannot be kept: the comment is not valid UTF-8."},
        {"host too long", [](MaintenanceWindow& w) { w.hosts = {std::string(254, 'h')}; },
         "The maintenance window \"Reboot\" cannot be kept: the hostname is 254 bytes long; at most 253 are "
         "allowed."},
        {"group with an override", [](MaintenanceWindow& w) { w.groups.emplace_back("Rack\u202e"); },
         "The maintenance window \"Reboot\" cannot be kept: the group holds a control character (U+202E)."},
        {"longer than 366 days", [](MaintenanceWindow& w) { w.durationSeconds = kMaxMaintenanceSeconds + 1; },
         "The maintenance window \"Reboot\" is too long: it lasts at most 8784 hours (366 days)."},
        {"as long as an int64 holds",
         [](MaintenanceWindow& w) { w.durationSeconds = std::numeric_limits<std::int64_t>::max(); },
         "The maintenance window \"Reboot\" is too long: it lasts at most 8784 hours (366 days)."},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so that one fault does not carry over and hide the next.
        MaintenanceWindow w = usable();
        c.spoil(w);
        EXPECT_EQ(maintenanceWindowProblem(w), c.message) << c.what;
    }
    // The other side of the length cases above: 366 days of 24 hours are the 8784 hours of the
    // message, and one second more is refused. The comment is likewise at its full 1024 bytes, so
    // both limits are inclusive.
    MaintenanceWindow longest = usable();
    longest.durationSeconds = kMaxMaintenanceSeconds;
    longest.comment = std::string(1024, 'c');
    EXPECT_EQ(maintenanceWindowProblem(longest), "") << "the bounds themselves are allowed";
}

// A number alone means minutes, so "90" is 90 * 60 = 5400 seconds, but after another part it needs
// a unit, and "1h30" is refused. A minus is allowed only in front. Zero and negative lengths are
// read here and refused later by maintenanceWindowProblem.
TEST(MaintenanceWindow, ReadsLengths) {
    // The limit of 366000 days is 366000 * 86400 = 31622400000 seconds, and one second beyond it
    // fails on either side of zero. The long sum has five parts of 2 * 10^18: four still fit in an
    // int64, the fifth would overflow it, so the total has to be checked as each part is added.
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
        {"366000d", kMaxDurationTextSeconds},
        {"366001d", std::nullopt},
        {"99999999999999999999d", std::nullopt},
        // Each part is small enough alone; their sum is not.
        {"2000000000000000000s2000000000000000000s2000000000000000000s2000000000000000000s"
         "2000000000000000000s",
         std::nullopt},
        {"31622400000s1s", std::nullopt},
        {"-31622400000s1s", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        // Compares optionals, so one assertion covers both the lengths read and the texts refused.
        EXPECT_EQ(parseDurationText(text), seconds) << text;
    }
}

// Turns each repeat into its name and back, so the two functions must agree. A repeat added later
// has to be put in this list by hand to be covered.
TEST(MaintenanceWindow, RepeatNames) {
    for (const MaintenanceRepeat repeat : {MaintenanceRepeat::Once, MaintenanceRepeat::Daily,
                                           MaintenanceRepeat::Weekly, MaintenanceRepeat::Monthly}) {
        EXPECT_EQ(maintenanceRepeatFromName(maintenanceRepeatName(repeat)), repeat);
    }
    // An unknown name gives no value and does not fall back to one of the repeats.
    EXPECT_FALSE(maintenanceRepeatFromName("yearly"));
}

} // namespace
