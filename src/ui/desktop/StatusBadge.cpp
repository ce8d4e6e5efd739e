/*
 * Paints a state dot, and for problems and warnings a count, onto the application picture by
 * setting pixels of a wxImage. applicationStateBitmap brings the picture to its final size,
 * stateImage adds the dot, and drawBadgeCount writes on top of it. drawStatusBadge and
 * drawBadgeCount each work out the dot's size and centre with the same formulas, so a change to
 * one must be made in the other or the digits no longer sit on the disc.
 */
#include "ui/desktop/StatusBadge.h"

#include "resources/Artwork.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const wxColour kRingColour(20, 20, 20);
// drawStatusBadge divides its sample counts by a literal 16 (4 x 4), which has to change along
// with this.
constexpr int kSamples = 4; // per axis

// Blends `colour` into the pixel with coverage `c` (0 to 1). A fully transparent pixel has no
// colour of its own, so it takes the blended colour's.
void blend(wxImage& image, int x, int y, const wxColour& colour, double c) {
    // Past this point the image must have an alpha channel, which drawStatusBadge makes sure of.
    if (c <= 0) {
        return;
    }
    const unsigned char oldAlpha = image.GetAlpha(x, y);
    const bool transparent = oldAlpha == 0;
    const auto mix = [&](unsigned char old, unsigned char k) {
        const double o = transparent ? k : old;
        return static_cast<unsigned char>(std::lround(o * (1 - c) + k * c));
    };
    image.SetRGB(x, y, mix(image.GetRed(x, y), colour.Red()), mix(image.GetGreen(x, y), colour.Green()),
                 mix(image.GetBlue(x, y), colour.Blue()));
    // Alpha only ever grows: half coverage gives a transparent pixel 128 and leaves an opaque one
    // at 255.
    image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(std::max(c * 255.0, double(oldAlpha)))));
}

// Digits and a plus sign, 3 x 5 pixels each, one row a string: the badge's count is drawn pixel by
// pixel, without a font or a device context (none is needed, and the picture stays the same on
// every desktop).
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr const char* kGlyphs[11][kGlyphHeight] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
    {"...", ".#.", "###", ".#.", "..."},
};
// The plus follows the ten digits, whose index in kGlyphs is their value.
constexpr int kPlusGlyph = 10;

// The glyphs of a count: the digit up to 9, then "9+".
std::vector<int> countGlyphs(std::size_t count) {
    return count <= 9 ? std::vector<int>{static_cast<int>(count)} : std::vector<int>{9, kPlusGlyph};
}

} // namespace

// Expects an image drawStatusBadge has already drawn on: the digits need its disc behind them and
// its alpha channel.
void drawBadgeCount(wxImage& image, std::size_t count) {
    if (!image.IsOk() || count == 0) {
        return;
    }
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const double d = std::max(0.375 * w, 6.0);
    const double r = d / 2;
    const double inner = r - std::max(0.16 * d, 1.0);
    const std::vector<int> glyphs = countGlyphs(count);
    // Each glyph takes its width and a gap of one, without the gap after the last: 3 columns for a
    // digit, 7 for "9+".
    const int columns = static_cast<int>(glyphs.size()) * (kGlyphWidth + 1) - 1;
    // The largest whole scale at which the text fits inside the disc; none below one pixel.
    const int scale = static_cast<int>(std::floor(2 * inner / std::max(columns, kGlyphHeight)));
    // At 64 pixels the inner disc is 16.32 across, so a digit (5 high) gets scale 3 and "9+" (7
    // wide) scale 2. At 16 pixels it is 4 across and nothing is written.
    if (scale < 1) {
        return;
    }
    const double cx = w - r + std::max(0.04 * w, 1.0);
    const double cy = r - std::max(0.04 * h, 1.0);
    const int left = static_cast<int>(std::lround(cx - columns * scale / 2.0));
    const int top = static_cast<int>(std::lround(cy - kGlyphHeight * scale / 2.0));
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (kGlyphs[glyphs[g]][gy][gx] != '#') {
                    continue;
                }
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        const int x = left + (static_cast<int>(g) * (kGlyphWidth + 1) + gx) * scale + sx;
                        const int y = top + gy * scale + sy;
                        // The dot's centre is pushed towards the corner, so positions are checked
                        // against the image before they are written.
                        if (x >= 0 && x < w && y >= 0 && y < h) {
                            image.SetRGB(x, y, 255, 255, 255);
                            image.SetAlpha(x, y, 255);
                        }
                    }
                }
            }
        }
    }
}

// The invalid colour of the default case is what stateImage takes as "no dot".
wxColour badgeColour(int state) {
    switch (state) {
    case IconStateAllGood:
        return {48, 178, 72};
    case IconStateProblem:
        return {214, 54, 44};
    case IconStatePaused:
        return {140, 140, 140};
    case IconStateWarning:
        return {190, 95, 0};
    default:
        return {};
    }
}

void drawStatusBadge(wxImage& image, const wxColour& colour) {
    if (!image.IsOk()) {
        return;
    }
    if (!image.HasAlpha()) {
        image.InitAlpha();
    }
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const double d = std::max(0.375 * w, 6.0);
    const double r = d / 2;
    const double ring = std::max(0.16 * d, 1.0);
    const double inner = r - ring;
    const double cx = w - r + std::max(0.04 * w, 1.0);
    const double cy = r - std::max(0.04 * h, 1.0);
    // The box round the dot, one pixel wider for the rounding and cut to the image. At 64 pixels
    // cx is 54.56 and r is 12, so x runs from 41 to 63, not to 67.
    const int x0 = std::max(static_cast<int>(cx - r) - 1, 0);
    const int x1 = std::min(static_cast<int>(cx + r) + 1, w - 1);
    const int y0 = std::max(static_cast<int>(cy - r) - 1, 0);
    const int y1 = std::min(static_cast<int>(cy + r) + 1, h - 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int outer = 0;
            int innerCount = 0;
            for (int a = 0; a < kSamples; ++a) {
                for (int b = 0; b < kSamples; ++b) {
                    const double dist =
                        std::hypot(x + (a + 0.5) / kSamples - cx, y + (b + 0.5) / kSamples - cy);
                    outer += dist <= r ? 1 : 0;
                    innerCount += dist <= inner ? 1 : 0;
                }
            }
            if (outer > 0) {
                // The ring's colour goes over the whole disc first and the dot's colour over that.
                // In the other order the ring would cover the dot. A pixel fully inside the inner
                // disc ends as pure `colour`; one with 8 of 16 samples inside is half ring, half
                // dot.
                blend(image, x, y, kRingColour, outer / 16.0);
                blend(image, x, y, colour, innerCount / 16.0);
            }
        }
    }
}

// Drawing on `base` leaves the caller's image alone, as wxImage copies shared pixels before
// writing.
wxImage stateImage(int state, wxImage base) {
    const wxColour colour = badgeColour(state);
    if (colour.IsOk()) {
        drawStatusBadge(base, colour);
    }
    return base;
}

wxBitmap applicationStateBitmap(int state, int size, std::size_t failing) {
    const int source = size > 64 ? 128 : 64;
    const wxBitmap picture = applicationImage().GetBitmap(wxSize(source, source));
    if (!picture.IsOk() || size <= 0) {
        return wxNullBitmap;
    }
    wxImage image = picture.ConvertToImage();
    // Rescaled before the dot is drawn, so the ring and the digits are laid out on the final
    // pixels and not blurred. A size of 48 shrinks the 64-pixel picture, 96 the 128-pixel one.
    if (image.GetWidth() != size) {
        image.Rescale(size, size, wxIMAGE_QUALITY_BICUBIC);
    }
    wxImage withState = stateImage(state, image);
    // After the dot, which would otherwise paint over the digits. In the other states `failing` is
    // ignored.
    if (state == IconStateProblem || state == IconStateWarning) {
        drawBadgeCount(withState, failing);
    }
    return wxBitmap(withState);
}
