// The main window's layout as the settings file keeps it: its texts read back as written (and
// damaged ones leave the defaults), and a saved frame lands on a screen that is there.
#include "app/WindowLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Rect = WindowLayout::Rect;

// The text is x,y,width,height, with ",max" added when maximized; without a frame it is empty. A
// position may be negative, as -8 shows, but a size may not.
TEST(WindowLayout, FrameTextReadsBackAndDamagedTextsLeaveNoFrame) {
    WindowLayout layout;
    EXPECT_EQ(layout.frameText(), "");
    layout.frame = Rect{-8, 30, 900, 640};
    EXPECT_EQ(layout.frameText(), "-8,30,900,640");
    layout.maximized = true;
    EXPECT_EQ(layout.frameText(), "-8,30,900,640,max");
    WindowLayout read;
    read.readFrame(layout.frameText());
    EXPECT_EQ(read.frame, layout.frame);
    EXPECT_TRUE(read.maximized);

    // Each text breaks a rule: the number of fields, the fifth word, digits only, a size above
    // zero, no stray space, no empty field, or the range of int.
    for (const char* damaged : {"", "1,2,3", "1,2,3,4,5", "1,2,3,4,min", "a,2,3,4", "1,2,0,4", "1,2,3,-4",
                                "1,2,3,4 ", "1,,3,4", "99999999999,2,3,4"}) {
        WindowLayout bad;
        // Set beforehand, so the check below proves that readFrame clears the flag on damaged
        // text.
        bad.maximized = true;
        bad.readFrame(damaged);
        EXPECT_FALSE(bad.frame) << damaged;
        EXPECT_FALSE(bad.maximized) << damaged;
    }
}

TEST(WindowLayout, ColumnWidthsKeepKeysWithSeparatorsInThem) {
    WindowLayout layout;
    layout.columnWidths = {{"host", 200}, {serviceColumnKey("a=b;c%d"), 60}, {serviceColumnKey("Wéb"), 1}};
    const std::string text = layout.widthsText();
    // Entries follow the map's byte order, so W comes before a. The separators and the percent
    // sign are escaped, while é stays as it is.
    EXPECT_EQ(text, "host=200;service:Wéb=1;service:a%3Db%3Bc%25d=60");
    WindowLayout read;
    read.readWidths(text);
    EXPECT_EQ(read.columnWidths, layout.columnWidths);

    // Read into an object that already holds widths, to show that the old ones go. Widths from 1
    // to 10000 are kept, and a bad entry does not spoil its neighbours.
    read.readWidths("host=10;bad;=4;x=0;y=10001;z=-3;w=abc;%zz=5;ok=10000;ok2=1");
    EXPECT_EQ(read.columnWidths, (std::map<std::string, int>{{"host", 10}, {"ok", 10000}, {"ok2", 1}}));
    read.readWidths("");
    EXPECT_TRUE(read.columnWidths.empty());
}

TEST(WindowLayout, ASavedFrameLandsOnAScreenThatIsThere) {
    const std::vector<Rect> oneScreen{{0, 27, 1920, 1053}};
    const std::vector<Rect> twoScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        std::optional<Rect> saved;
        std::vector<Rect> areas;
        std::optional<Rect> expected;
    };
    // Moved in from the right edge, x becomes 0 + 1920 - 900 = 1020. The corner case leaves only
    // 20 by 20 pixels in view, which is too little to keep. In the last case x + width passes
    // 2147483647, so the edges must not be added up in a plain int.
    const std::vector<Case> cases{
        {"no saved frame", std::nullopt, oneScreen, std::nullopt},
        {"where it was", Rect{100, 200, 900, 600}, oneScreen, Rect{100, 200, 900, 600}},
        {"under the top panel: moved down", Rect{100, 0, 900, 600}, oneScreen, Rect{100, 27, 900, 600}},
        {"over the right edge: moved in", Rect{1500, 300, 900, 600}, oneScreen, Rect{1020, 300, 900, 600}},
        {"larger than the screen: made smaller", Rect{0, 0, 2500, 1400}, oneScreen, Rect{0, 27, 1920, 1053}},
        {"on the second screen", Rect{2000, 100, 1000, 700}, twoScreens, Rect{2000, 100, 1000, 700}},
        {"the second screen taken away", Rect{2000, 100, 1000, 700}, oneScreen, std::nullopt},
        {"only a corner still on screen", Rect{1900, 1060, 800, 600}, oneScreen, std::nullopt},
        {"smaller than the least size: grown", Rect{10, 40, 200, 100}, oneScreen, Rect{10, 40, 800, 600}},
        {"no screens", Rect{10, 40, 900, 600}, {}, std::nullopt},
        {"at the end of int: nowhere", Rect{2147483000, 2147483000, 100000, 100000}, oneScreen, std::nullopt},
    };
    for (const Case& c : cases) {
        WindowLayout layout;
        layout.frame = c.saved;
        EXPECT_EQ(layout.placeOn(c.areas, 800, 600), c.expected) << c.name;
    }
}

} // namespace
