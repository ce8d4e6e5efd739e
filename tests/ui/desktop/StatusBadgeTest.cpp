// The state dot of the window and tray icons, checked pixel by pixel on plain images.
#include "ui/desktop/StatusBadge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

wxImage opaque(int size, unsigned char grey = 250) {
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), grey, grey, grey);
    image.InitAlpha();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            image.SetAlpha(x, y, 255);
        }
    }
    return image;
}

bool touched(const wxImage& image, const wxImage& before, int x, int y) {
    return image.GetRed(x, y) != before.GetRed(x, y) || image.GetGreen(x, y) != before.GetGreen(x, y) ||
           image.GetBlue(x, y) != before.GetBlue(x, y);
}

// Extent of the changed pixels along the row through the dot's centre.
int changedWidthAtRow(const wxImage& image, const wxImage& before, int y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.GetWidth(); ++x) {
        if (touched(image, before, x, y)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

TEST(StatusBadge, ColoursOfTheStates) {
    struct Case {
        const char* name;
        int state;
        wxColour colour;
    } cases[] = {{"unset", IconStateUnset, {}},
                 {"no data", IconStateNoData, {}},
                 {"all good", IconStateAllGood, {48, 178, 72}},
                 {"problem", IconStateProblem, {214, 54, 44}},
                 {"paused", IconStatePaused, {140, 140, 140}},
                 {"warning", IconStateWarning, {190, 95, 0}},
                 {"unknown", 9, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxColour colour = badgeColour(c.state);
        EXPECT_EQ(colour.IsOk(), c.colour.IsOk());
        if (c.colour.IsOk()) {
            EXPECT_EQ(colour, c.colour);
        }
        const wxImage base = opaque(32);
        const wxImage drawn = stateImage(c.state, base);
        EXPECT_EQ(touched(drawn, base, 28, 3), c.colour.IsOk()) << "the top-right corner";
        EXPECT_FALSE(touched(drawn, base, 3, 28)) << "the bottom-left corner is never touched";
    }
}

TEST(StatusBadge, DiameterRingAndCentreAtSixteenAndSixtyFour) {
    // 16 px: D = 6, r = 3, ring 1, centre (14, 2). 64 px: D = 24, r = 12, ring 3.84,
    // centre (54.56, 9.44).
    {
        const wxImage base = opaque(16);
        wxImage image = base;
        drawStatusBadge(image, badgeColour(IconStateAllGood));
        // The row through the centre: from x 11 to the right edge, clipped there.
        EXPECT_EQ(changedWidthAtRow(image, base, 2), 5);
        EXPECT_EQ(image.GetRed(14, 2), 48);
        EXPECT_EQ(image.GetGreen(14, 2), 178);
        EXPECT_EQ(image.GetBlue(14, 2), 72);
        EXPECT_FALSE(touched(image, base, 10, 2)) << "left of the dot";
        EXPECT_FALSE(touched(image, base, 14, 6)) << "below the dot";
    }
    {
        const wxImage base = opaque(64);
        wxImage image = base;
        drawStatusBadge(image, badgeColour(IconStateProblem));
        const int y = 9;
        EXPECT_EQ(changedWidthAtRow(image, base, y), 22) << "x 42 to 63: the dot runs past the edge";
        EXPECT_FALSE(touched(image, base, 41, y));
        EXPECT_TRUE(touched(image, base, 43, y));
        // Inside the ring (3.84 px wide from x 42.56): dark; past it: the state colour.
        EXPECT_EQ(image.GetRed(44, y), 20);
        EXPECT_EQ(image.GetGreen(44, y), 20);
        EXPECT_EQ(image.GetRed(54, y), 214);
        EXPECT_EQ(image.GetGreen(54, y), 54);
        EXPECT_EQ(image.GetBlue(54, y), 44);
        // The top rows: the dot's top edge is at 9.44 - 12 < 0, so row 0 is covered too.
        EXPECT_TRUE(touched(image, base, 54, 0));
        EXPECT_FALSE(touched(image, base, 54, 22)) << "below the dot (bottom edge 21.44)";
    }
}

TEST(StatusBadge, TransparentPixelsTakeTheDotsColourAndCoverage) {
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            image.SetAlpha(x, y, 0);
        }
    }
    image.SetRGB(wxRect(0, 0, 16, 16), 255, 255, 255);
    drawStatusBadge(image, badgeColour(IconStatePaused));
    EXPECT_EQ(image.GetAlpha(14, 2), 255) << "fully covered";
    EXPECT_EQ(image.GetRed(14, 2), 140);
    EXPECT_EQ(image.GetAlpha(0, 15), 0) << "outside the dot";
    // An edge pixel: partly covered, so partly opaque, and its colour is the ring's (a
    // transparent pixel brings no white into the blend).
    const int edgeAlpha = image.GetAlpha(11, 2);
    EXPECT_GT(edgeAlpha, 0);
    EXPECT_LT(edgeAlpha, 255);
    EXPECT_EQ(image.GetRed(11, 2), 20);
}

TEST(StatusBadge, AnImageWithoutAlphaGainsIt) {
    wxImage image(24, 24);
    ASSERT_FALSE(image.HasAlpha());
    drawStatusBadge(image, badgeColour(IconStateAllGood));
    EXPECT_TRUE(image.HasAlpha());
}

// The white pixels of an image (the count's glyphs), as rows of '#' and '.' over the dot.
std::vector<std::string> whitePixels(const wxImage& image, int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string row;
        for (int x = x0; x < x0 + w; ++x) {
            const bool white =
                image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
            row += white ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(StatusBadge, TheDotCountsTheFailingServicesWhereItIsLargeEnough) {
    struct Case {
        const char* name;
        int size;
        std::size_t count;
        std::vector<std::string> glyphs; // around the dot's centre; empty: nothing written
    } cases[] = {
        {"16 pixels: too small for a digit", 16, 3, {}},
        {"no failing service", 32, 0, {}},
        // At 32 pixels the dot (diameter 12) is centred at (27.28, 4.72): a digit of 3 x 5 at
        // (26, 2), "9+" of 7 x 5 at (24, 2).
        {"one digit at 32 pixels", 32, 7, {"###", "..#", ".#.", ".#.", ".#."}},
        {"above nine", 32, 12, {"###....", "#.#..#.", "###.###", "..#..#.", "###...."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxImage image = opaque(c.size, 0);
        drawStatusBadge(image, badgeColour(IconStateProblem));
        const wxImage before = image.Copy();
        drawBadgeCount(image, c.count);
        if (c.glyphs.empty()) {
            for (int y = 0; y < c.size; ++y) {
                for (int x = 0; x < c.size; ++x) {
                    ASSERT_FALSE(touched(image, before, x, y)) << x << "," << y;
                }
            }
            continue;
        }
        const int width = static_cast<int>(c.glyphs[0].size());
        EXPECT_EQ(whitePixels(image, c.count > 9 ? 24 : 26, 2, width, 5), c.glyphs);
    }
}

// A warning's dot (degraded services, none failing) carries their number as a problem's does.
TEST(StatusBadge, AWarningsDotCountsTheDegradedServices) {
    const wxImage counted = applicationStateBitmap(IconStateWarning, 32, 3).ConvertToImage();
    const wxImage plain = applicationStateBitmap(IconStateWarning, 32, 0).ConvertToImage();
    ASSERT_TRUE(counted.IsOk());
    ASSERT_TRUE(plain.IsOk());
    const std::vector<std::string> none(5, "...");
    EXPECT_EQ(whitePixels(plain, 26, 2, 3, 5), none);
    EXPECT_NE(whitePixels(counted, 26, 2, 3, 5), none) << "the digit is written";
    const wxImage problem = applicationStateBitmap(IconStateProblem, 32, 3).ConvertToImage();
    EXPECT_EQ(whitePixels(problem, 26, 2, 3, 5), whitePixels(counted, 26, 2, 3, 5)) << "the same digit";
    EXPECT_NE(badgeColour(IconStateWarning), badgeColour(IconStateProblem));
}

} // namespace
