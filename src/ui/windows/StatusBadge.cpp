/*
 * Paints a coloured state dot onto the application picture and returns it as a bitmap.
 * applicationStateBitmap fetches and resizes the picture, stateImage looks up the colour through
 * badgeColour, and drawStatusBadge blends ring and disc in. An invalid colour skips the drawing,
 * which is how a state without a dot passes through unchanged. The dot goes on after the resizing,
 * so its edge is computed for the final pixels.
 */
#include "ui/windows/StatusBadge.h"

#include "resources/Artwork.h"

#include <algorithm>
#include <cmath>

namespace {

const wxColour kRingColour(20, 20, 20);
constexpr int kSamples = 4; // per axis

// Blends `colour` into the pixel with coverage `c` (0 to 1). A fully transparent pixel has no
// colour of its own, so it takes the blended colour's.
void blend(wxImage& image, int x, int y, const wxColour& colour, double c) {
    if (c <= 0) {
        return;
    }
    const unsigned char oldAlpha = image.GetAlpha(x, y);
    const bool transparent = oldAlpha == 0;
    const auto mix = [&](unsigned char old, unsigned char k) {
        // Taking the new colour for an empty pixel keeps its meaningless stored colour from
        // tinting the edge. Alpha is only ever raised: coverage 0.5 gives an empty pixel alpha 128
        // and leaves one of 200 as it is.
        const double o = transparent ? k : old;
        return static_cast<unsigned char>(std::lround(o * (1 - c) + k * c));
    };
    image.SetRGB(x, y, mix(image.GetRed(x, y), colour.Red()), mix(image.GetGreen(x, y), colour.Green()),
                 mix(image.GetBlue(x, y), colour.Blue()));
    image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(std::max(c * 255.0, double(oldAlpha)))));
}

} // namespace

wxColour badgeColour(int state) {
    switch (state) {
    case IconStateAllGood:
        return {48, 178, 72};
    case IconStateProblem:
        return {214, 54, 44};
    case IconStatePaused:
        return {140, 140, 140};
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
    // The 6-pixel minimum keeps the dot visible on tiny icons. For a 64 by 64 image d is 24, r 12,
    // ring 3.84 and the centre (54.56, 9.44), so the loops cover x 41 to 63 and y 0 to 22.
    const double d = std::max(0.375 * w, 6.0);
    const double r = d / 2;
    const double ring = std::max(0.16 * d, 1.0);
    const double inner = r - ring;
    const double cx = w - r + std::max(0.04 * w, 1.0);
    const double cy = r - std::max(0.04 * h, 1.0);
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
                // The ring colour goes first over the full dot and the disc over it; where all 16
                // samples lie inside the disc, nothing of the ring remains.
                blend(image, x, y, kRingColour, outer / 16.0);
                blend(image, x, y, colour, innerCount / 16.0);
            }
        }
    }
}

wxImage stateImage(int state, wxImage base) {
    const wxColour colour = badgeColour(state);
    if (colour.IsOk()) {
        drawStatusBadge(base, colour);
    }
    return base;
}

wxBitmap applicationStateBitmap(int state, int size) {
    const int source = size > 64 ? 128 : 64;
    const wxBitmap picture = applicationImage().GetBitmap(wxSize(source, source));
    if (!picture.IsOk() || size <= 0) {
        return wxNullBitmap;
    }
    wxImage image = picture.ConvertToImage();
    if (image.GetWidth() != size) {
        image.Rescale(size, size, wxIMAGE_QUALITY_BICUBIC);
    }
    return wxBitmap(stateImage(state, image));
}
