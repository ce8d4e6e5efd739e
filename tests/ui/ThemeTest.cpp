/*
 * Checks the colour arithmetic, the fixed and system palettes, the manager that publishes the
 * current theme, and how readable the resulting colours are. The rules are tested first with plain
 * numbers; the system theme is then checked by applying the same rules to whatever colours the
 * desktop supplies. Constructing a ThemeManager publishes a theme through currentTheme(), which is
 * shared by the whole process, so each test that needs a manager makes its own and lets it go at
 * the end. Some expectations depend on whether the desktop is light or dark, which the last test
 * asks for at run time.
 */
#include "app/ILoggerSink.h"
#include "app/Logger.h"
#include "ui/themes/AmberTheme.h"
#include "ui/themes/BlueTheme.h"
#include "ui/themes/SystemTheme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostList.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Channels from 0 to 255 without alpha; expectColour demands full opacity on its own.
struct Rgb {
    int r, g, b;
};

// All four channels are compared even when one is wrong, so a failure shows the whole difference,
// and `what` names the slot.
void expectColour(const wxColour& actual, const Rgb& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.Red(), expected.r);
    EXPECT_EQ(actual.Green(), expected.g);
    EXPECT_EQ(actual.Blue(), expected.b);
    EXPECT_EQ(actual.Alpha(), 255);
}

// The alpha of the expected colour is dropped: the actual colour must be opaque whatever the other
// one is.
void expectColour(const wxColour& actual, const wxColour& expected, const char* what) {
    expectColour(actual, Rgb{expected.Red(), expected.Green(), expected.Blue()}, what);
}

// ---- colour rules ----

TEST(ColourRules, LuminanceWeightsChannels) {
    // The weights 0.299, 0.587 and 0.114 add up to 1, so black and white mark the ends of the
    // scale.
    EXPECT_DOUBLE_EQ(luminance(wxColour(0, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(luminance(wxColour(255, 255, 255)), 1.0);
    EXPECT_DOUBLE_EQ(luminance(wxColour(255, 0, 0)), 0.299);
    EXPECT_DOUBLE_EQ(luminance(wxColour(0, 255, 0)), 0.587);
    EXPECT_DOUBLE_EQ(luminance(wxColour(0, 0, 255)), 0.114);
}

TEST(ColourRules, MixTruncatesTowardZero) {
    struct Case {
        const char* name;
        Rgb a, b;
        double t;
        Rgb expected;
    } cases[] = {
        {"t = 0 gives a", {10, 20, 30}, {200, 210, 220}, 0.0, {10, 20, 30}},
        {"t = 1 gives b", {10, 20, 30}, {200, 210, 220}, 1.0, {200, 210, 220}},
        {"halfway truncates 127.5", {0, 0, 0}, {255, 255, 255}, 0.5, {127, 127, 127}},
        {"downward mix", {193, 216, 248}, {0, 0, 0}, 0.15, {164, 183, 210}},
        {"muted text of blue face", {0, 0, 0}, {193, 216, 248}, 0.45, {86, 97, 111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each channel is a + (b - a) * t with the fraction cut off. In the downward mix 216 goes
        // to 183.6 and 248 to 210.8, giving 183 and 210 where rounding would give 184 and 211.
        expectColour(mix(wxColour(c.a.r, c.a.g, c.a.b), wxColour(c.b.r, c.b.g, c.b.b), c.t), c.expected,
                     "mix");
    }
}

TEST(ColourRules, ContrastTextSwitchesStrictlyAboveHalf) {
    // The luminance of grey g is g / 255: 127 lies below 0.5, 128 above.
    expectColour(contrastText(wxColour(127, 127, 127)), Rgb{240, 240, 240}, "grey 127");
    expectColour(contrastText(wxColour(128, 128, 128)), Rgb{0, 0, 0}, "grey 128");
    expectColour(contrastText(wxColour(255, 255, 255)), Rgb{0, 0, 0}, "white");
    expectColour(contrastText(wxColour(0, 0, 0)), Rgb{240, 240, 240}, "black");
}

TEST(ColourRules, ContrastTextAtExactlyHalfIsLightText) {
    // 299 r + 587 g + 114 b = 127500: luminance exactly 0.5, which is not light.
    const Rgb halves[] = {{1, 173, 225}, {11, 205, 34}, {16, 164, 232}};
    for (const Rgb& h : halves) {
        const wxColour c(h.r, h.g, h.b);
        // Compared exactly on purpose: if the sum missed 0.5 by the last bit, the checks below
        // would test a neighbouring value and not the boundary.
        ASSERT_EQ(luminance(c), 0.5);
        EXPECT_FALSE(isLight(c));
        expectColour(contrastText(c), Rgb{240, 240, 240}, "luminance exactly 0.5");
    }
}

TEST(ColourRules, MutedTextAndHoverShadeFollowLightness) {
    // Light colours start from black text: 45 % of 241, 208 and 158 is 108.45, 93.6 and 71.1, cut
    // to 108, 93 and 71.
    expectColour(mutedText(wxColour(241, 208, 158)), Rgb{108, 93, 71}, "amber face");
    // Dark colour: light text (240) pulled 45 % toward the colour.
    expectColour(mutedText(wxColour(40, 40, 40)), Rgb{150, 150, 150}, "dark grey");
    // Hovering moves a colour 15 % towards black if it is light (241 * 0.85 = 204.85) and 15 %
    // towards white if it is dark (40 + 215 * 0.15 = 72.25).
    expectColour(hoverShade(wxColour(241, 208, 158)), Rgb{204, 176, 134}, "light colour darkens");
    expectColour(hoverShade(wxColour(40, 60, 80)), Rgb{72, 89, 106}, "dark colour lightens");
}

// ---- palettes ----

struct PaletteCase {
    // The number the manager knows the theme by; 0, the system theme, has no fixed palette and is
    // tested separately.
    int index;
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    Rgb face, light;
    std::optional<Rgb> shadow; // empty: the system highlight
    // The first two follow from the face: disabledText is mutedText(face) and rowHover is
    // hoverShade(face). For green, 185 gives 83 and 157. A changed face needs both worked out
    // again.
    Rgb disabledText, rowHover, groupHeader, banner, bannerText;
};

// The blue entry holds on a light desktop only; on a dark one the blue theme uses darker colours,
// as ThemeAppearance checks.
const PaletteCase kPalettes[] = {
    {1,
     "blue",
     {193, 216, 248},
     {225, 236, 247},
     std::nullopt,
     {86, 97, 111},
     {164, 183, 210},
     {165, 196, 238},
     {168, 200, 240},
     {30, 58, 95}},
    {2,
     "green",
     {185, 217, 213},
     {225, 247, 236},
     Rgb{153, 194, 176},
     {83, 97, 95},
     {157, 184, 181},
     {155, 198, 192},
     {166, 210, 200},
     {27, 74, 64}},
    {3,
     "lavender",
     {204, 208, 246},
     {231, 234, 252},
     Rgb{150, 156, 214},
     {91, 93, 110},
     {173, 176, 209},
     {176, 186, 236},
     {191, 196, 238},
     {46, 50, 112}},
    {4,
     "amber",
     {241, 208, 158},
     {250, 233, 205},
     Rgb{217, 160, 90},
     {108, 93, 71},
     {204, 176, 134},
     {229, 181, 117},
     {245, 208, 138},
     {110, 80, 0}},
    {5,
     "slate",
     {199, 212, 221},
     {232, 238, 242},
     Rgb{147, 166, 179},
     {89, 95, 99},
     {169, 180, 187},
     {179, 196, 208},
     {188, 205, 219},
     {35, 56, 74}},
};

class PaletteTest : public ::testing::TestWithParam<PaletteCase> {};

// Reads each theme by its index without selecting it, so the blue theme stays the current one
// throughout.
TEST_P(PaletteTest, EveryFixedSlotMatches) {
    const PaletteCase& p = GetParam();
    ThemeManager manager;
    const Theme* t = manager.theme(p.index);
    ASSERT_NE(t, nullptr);
    // Asked for at run time because it belongs to the desktop; the selection slots of all fixed
    // themes use it, and so does the shadow of the blue one.
    const wxColour highlight = systemColour(wxSYS_COLOUR_HIGHLIGHT);

    expectColour(t->faceColour(), p.face, "face");
    expectColour(t->lightColour(), p.light, "light");
    if (p.shadow) {
        expectColour(t->shadowColour(), *p.shadow, "shadow");
    } else {
        expectColour(t->shadowColour(), highlight, "shadow (system highlight)");
    }
    expectColour(t->textColour(), Rgb{0, 0, 0}, "text");
    expectColour(t->disabledTextColour(), p.disabledText, "disabled text");
    expectColour(t->selectionColour(), highlight, "selection");
    // Rows reuse the face and alternate rows the light colour, so the table has no columns of
    // their own for them.
    expectColour(t->rowColour(), p.face, "row");
    expectColour(t->altRowColour(), p.light, "alternate row");
    expectColour(t->rowSelectionColour(), highlight, "row selection");
    expectColour(t->rowHoverColour(), p.rowHover, "row hover");
    expectColour(t->groupHeaderColour(), p.groupHeader, "group header");
    expectColour(t->groupHeaderTextColour(), Rgb{60, 60, 100}, "group header text");
    expectColour(t->bannerColour(), p.banner, "banner");
    expectColour(t->bannerTextColour(), p.bannerText, "banner text");
}

INSTANTIATE_TEST_SUITE_P(FixedThemes, PaletteTest, ::testing::ValuesIn(kPalettes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemThemeTest, DerivesEverySlotFromSystemColours) {
    SystemTheme t;
    const wxColour face = systemColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = systemColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = systemColour(wxSYS_COLOUR_HIGHLIGHT);
    // Seven tenths of the way from shadow to face. With a shadow channel of 100 and a face of 205
    // the row is 173.5, cut to 173.
    const wxColour row = mix(shadow, face, 0.7);
    // Starts from the row already cut to whole numbers, not from the face: 173 moved 45 % towards
    // 100 gives 140.
    const wxColour header = mix(row, shadow, 0.45);

    expectColour(t.faceColour(), face, "face");
    expectColour(t.lightColour(), systemColour(wxSYS_COLOUR_BTNHIGHLIGHT), "light");
    expectColour(t.shadowColour(), shadow, "shadow");
    expectColour(t.textColour(), systemColour(wxSYS_COLOUR_BTNTEXT), "text");
    expectColour(t.disabledTextColour(), systemColour(wxSYS_COLOUR_GRAYTEXT), "disabled text");
    expectColour(t.selectionColour(), highlight, "selection");
    expectColour(t.rowColour(), row, "row");
    expectColour(t.altRowColour(), mix(systemColour(wxSYS_COLOUR_WINDOW), face, 0.3), "alternate row");
    expectColour(t.rowSelectionColour(), highlight, "row selection");
    // Shaded from the row, which differs from the face in this theme, unlike in the fixed ones.
    expectColour(t.rowHoverColour(), hoverShade(row), "row hover");
    expectColour(t.groupHeaderColour(), header, "group header");
    expectColour(t.groupHeaderTextColour(), contrastText(header), "group header text");
    expectColour(t.bannerColour(), mix(face, highlight, 0.22), "banner");
    expectColour(t.bannerTextColour(), systemColour(wxSYS_COLOUR_BTNTEXT), "banner text");
}

// ---- manager ----

TEST(ThemeManagerTest, StartsWithBluePublished) {
    ThemeManager manager;
    EXPECT_EQ(manager.currentIndex(), 1);
    EXPECT_NE(dynamic_cast<BlueTheme*>(manager.current()), nullptr);
    // The constructor alone publishes the theme; no call of selectTheme is needed first.
    EXPECT_EQ(currentTheme(), manager.current());
}

TEST(ThemeManagerTest, SelectThemePublishesInRangeAndIgnoresOthers) {
    ThemeManager manager;
    manager.selectTheme(4);
    EXPECT_NE(dynamic_cast<AmberTheme*>(manager.current()), nullptr);
    EXPECT_EQ(currentTheme(), manager.current());
    // Valid indexes run from 0 to 5, so 6 is the first one past the end. A refused index must
    // leave both the manager's choice and the published theme as they were.
    for (int bad : {6, -1, 100}) {
        SCOPED_TRACE(bad);
        manager.selectTheme(bad);
        EXPECT_EQ(manager.currentIndex(), 4);
        EXPECT_EQ(currentTheme(), manager.theme(4));
    }
    // 0 is an ordinary choice, the system theme, and not a value for "none".
    manager.selectTheme(0);
    EXPECT_NE(dynamic_cast<SystemTheme*>(currentTheme()), nullptr);
}

TEST(ThemeManagerTest, OutOfRangeStoredIndexLeavesBlue) {
    ThemeManager manager;
    // The index is ignored, not clamped to the last theme, so the theme set by the constructor
    // stays.
    manager.selectTheme(7);
    EXPECT_NE(dynamic_cast<BlueTheme*>(manager.current()), nullptr);
}

TEST(ThemeManagerTest, DestructionClearsOnlyItsOwnPublishedTheme) {
    auto first = std::make_unique<ThemeManager>();
    first->selectTheme(2);
    first.reset();
    // The manager owns its themes, so the published pointer has to be cleared with it or it would
    // point to a deleted object.
    EXPECT_EQ(currentTheme(), nullptr);

    ThemeManager outer;
    {
        // A manager whose theme is no longer published leaves the published one alone.
        ThemeManager inner;
        // Must come after inner is constructed, because that publishes inner's blue theme.
        // Selecting here puts outer's theme in its place, and the end of the block then destroys a
        // manager whose theme is no longer the published one.
        outer.selectTheme(3);
    }
    EXPECT_EQ(currentTheme(), outer.theme(3));
}

TEST(ThemeManagerTest, LabelKeysInIndexOrder) {
    const char* expected[] = {"theme.system",   "theme.blue",  "theme.green",
                              "theme.lavender", "theme.amber", "theme.slate"};
    for (int i = 0; i < ThemeManager::kThemeCount; ++i) {
        // The index doubles as the position in `expected`, so a new theme needs its key added
        // there in the same place.
        EXPECT_STREQ(themeLabelKey(i), expected[i]);
    }
    // Past the end the result is an empty string and not a null pointer, which STREQ would tell
    // apart.
    EXPECT_STREQ(themeLabelKey(6), "");
}

// Collects what the logger writes while it is attached, so a test can examine the lines
// afterwards.
class CapturingSink : public ILoggerSink {
public:
    void write(LogLevel level, const std::string& line) override {
        // Other levels are left out so that a debug message or a warning in between does not upset
        // the count of lines.
        if (level == LogLevel::INFO) {
            lines.push_back(line);
        }
    }
    std::vector<std::string> lines;
};

TEST(ThemeManagerTest, SystemColourChangeLogsAppearanceAndReloads) {
    ThemeManager manager;
    auto sink = std::make_shared<CapturingSink>();
    Logger::instance().addSink(sink);
    const bool dark = manager.handleSystemColourChange();
    // Detached before the first ASSERT, which would leave the function on failure and keep the
    // sink in the process-wide logger for the tests that follow.
    Logger::instance().removeSink(sink);

    ASSERT_EQ(sink->lines.size(), 1u);
    const std::string expected = std::string("system appearance changed: dark=") + (dark ? "1" : "0");
    // Searched for within the line rather than compared with all of it, so text before the level
    // does not matter.
    EXPECT_NE(sink->lines[0].find("[INFO] " + expected), std::string::npos) << sink->lines[0];
    EXPECT_EQ(dark, wxSystemSettings::GetAppearance().IsDark());
    expectColour(manager.theme(0)->faceColour(), systemColour(wxSYS_COLOUR_BTNFACE), "system face");
}

// ---- following the desktop's light or dark preference ----

// The contrast ratio of two colours as the web's accessibility guidelines define it (1 to 21);
// 4.5 is legible body text.
double contrastRatio(const wxColour& a, const wxColour& b) {
    const auto linear = [](unsigned char channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB gamma. Very dark channels lie on a straight line: 10 / 255 = 0.0392
        // still does, 11 / 255 = 0.0431 takes the power curve.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto relative = [&](const wxColour& c) {
        return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
    };
    const double la = relative(a);
    const double lb = relative(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero for black: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The default is the limit for body text; callers pass a lower one for muted text and for cells.
void expectLegible(const wxColour& text, const wxColour& background, const std::string& what,
                   double least = 4.5) {
    EXPECT_GE(contrastRatio(text, background), least) << what << ": " << text.GetAsString(wxC2S_CSS_SYNTAX)
                                                      << " on " << background.GetAsString(wxC2S_CSS_SYNTAX);
}

// Two colours far enough apart to be told from each other at a glance: their distance in RGB.
void expectApart(const wxColour& a, const wxColour& b, const std::string& what) {
    // The channels are subtracted as ints, so negative differences are fine. A difference of 35 in
    // every channel gives 60.6 and passes, 34 gives 58.9 and fails.
    const double distance = std::hypot(a.Red() - b.Red(), a.Green() - b.Green(), a.Blue() - b.Blue());
    EXPECT_GE(distance, 60.0) << what << ": " << a.GetAsString(wxC2S_CSS_SYNTAX) << " and "
                              << b.GetAsString(wxC2S_CSS_SYNTAX);
}

// Run under GTK's light and its dark theme (GTK_THEME): the default theme takes the desktop's
// preference, and every state a cell can be in stays legible in it.
TEST(ThemeAppearance, BlueFollowsTheDesktopAndEveryCellStateStaysLegible) {
    const bool dark = wxSystemSettings::GetAppearance().IsDark();
    SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
    ThemeManager manager;
    // A new manager starts on the blue theme, so this is theme 1 without a selection.
    Theme& blue = *manager.current();
    // On a dark desktop only upper limits for the luminance are set, which leaves the exact shades
    // open; on a light one the fixed palette must appear unchanged.
    if (dark) {
        EXPECT_LT(luminance(blue.rowColour()), 0.3);
        EXPECT_LT(luminance(blue.altRowColour()), 0.3);
        EXPECT_LT(luminance(blue.groupHeaderColour()), 0.4);
        EXPECT_LT(luminance(blue.bannerColour()), 0.4);
    } else {
        expectColour(blue.rowColour(), Rgb{193, 216, 248}, "light row");
        expectColour(blue.groupHeaderTextColour(), Rgb{60, 60, 100}, "light group header text");
    }
    expectLegible(blue.textColour(), blue.faceColour(), "text on the face");
    expectLegible(blue.textColour(), blue.rowColour(), "text on a row");
    expectLegible(blue.textColour(), blue.altRowColour(), "text on an alternate row");
    expectLegible(blue.textColour(), blue.rowHoverColour(), "text on the row under the mouse");
    expectLegible(blue.groupHeaderTextColour(), blue.groupHeaderColour(), "group header");
    expectLegible(blue.bannerTextColour(), blue.bannerColour(), "paused banner");
    expectLegible(blue.disabledTextColour(), blue.faceColour(), "muted text", 3.0);
    // The service cells: each status, an alarm, and each faded while monitoring is paused.
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Each cell background with its name, gathered first so that one loop can apply the same limit
    // to all of them.
    std::vector<std::pair<std::string, wxColour>> cells;
    for (int status = 0; status < 4; ++status) {
        cells.emplace_back("status " + std::to_string(status), statusColour(status));
        cells.emplace_back("paused status " + std::to_string(status),
                           fadeTowards(statusColour(status), face));
    }
    cells.emplace_back("alarm", alarmColour());
    cells.emplace_back("paused alarm", fadeTowards(alarmColour(), face));
    cells.emplace_back("degraded", degradedColour());
    cells.emplace_back("paused degraded", fadeTowards(degradedColour(), face));
    // The status colours are the same on every theme: their text, black or light, reaches at
    // least the contrast asked of large text and of the parts of a control.
    for (const auto& [what, background] : cells) {
        // contrastText picks black or light text by the simple weighted luminance, while the ratio
        // uses the gamma-corrected one, so a good ratio does not follow from the choice. Grey 127
        // gets light text at about 3.5 to 1, which passes here but would fail the limit for body
        // text.
        expectLegible(contrastText(background), background, what, 3.0);
    }
    // A degraded cell is told apart from the other states and from the rows of every theme, and
    // its text is as legible as body text.
    expectLegible(contrastText(degradedColour()), degradedColour(), "degraded", 4.5);
    for (int status = 0; status < 4; ++status) {
        expectApart(degradedColour(), statusColour(status), "status " + std::to_string(status));
    }
    expectApart(degradedColour(), alarmColour(), "alarm");
    // Covers all six themes, the system one included, because the degraded colour is the same in
    // each while the rows around it change. A new or changed theme colour has to keep its distance
    // from it.
    for (int index = 0; index < 6; ++index) {
        const Theme& theme = *manager.theme(index);
        const std::string name = "theme " + std::to_string(index);
        expectApart(degradedColour(), theme.rowColour(), name + " row");
        expectApart(degradedColour(), theme.altRowColour(), name + " alternate row");
        expectApart(degradedColour(), theme.rowHoverColour(), name + " row under the mouse");
        expectApart(degradedColour(), theme.groupHeaderColour(), name + " group header");
    }
    // The other themes keep their own colours on either desktop.
    expectColour(manager.theme(4)->faceColour(), Rgb{241, 208, 158}, "amber face");
    expectColour(manager.theme(2)->rowColour(), Rgb{185, 217, 213}, "green row");
}

} // namespace
