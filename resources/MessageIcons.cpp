/*
 * Draws the message icons in code onto a transparent image. messageIconImage prepares the image
 * and picks one drawing function, which paints shadow, badge, gloss and symbol in that order, each
 * over the last. The helpers share one graphics context and leave their pen and brush set, so each
 * step sets its own. Horizontal positions follow kSize, but most vertical ones are fixed pixels,
 * so another icon size needs new numbers.
 */
#include "resources/MessageIcons.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kSize = kMessageIconSize;

struct Palette {
    wxColour top;
    wxColour bottom;
    wxColour rim;
};

// A soft shadow under the badge: concentric ellipses of falling opacity.
void drawShadow(wxGraphicsContext& gc, double cx, double cy, double rx, double ry) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    // All six layers have the same alpha; the falloff comes from overlap. The centre lies under
    // all six, about 29 % black, while the outermost rim, 8 px wider on each side, has one layer,
    // about 5 %.
    for (int i = 0; i < 6; ++i) {
        const double grow = i * 1.6;
        gc.SetBrush(wxBrush(wxColour(0, 0, 0, 14)));
        gc.DrawEllipse(cx - rx - grow, cy - ry - grow / 2, 2 * (rx + grow), 2 * (ry + grow / 2));
    }
}

// Fills `path` with a vertical gradient, strokes its rim and lays a gloss
// over its upper part.
void fillBadge(wxGraphicsContext& gc, const wxGraphicsPath& path, const Palette& p, double top, double bottom,
               const wxGraphicsPath& gloss) {
    // Gradient coordinates belong to the canvas, not the path, so `top` and `bottom` must match
    // the path's own extent.
    gc.SetBrush(gc.CreateLinearGradientBrush(0, top, 0, bottom, p.top, p.bottom));
    gc.SetPen(wxPen(p.rim, 3));
    gc.DrawPath(path);
    gc.SetPen(*wxTRANSPARENT_PEN);
    // The gloss fades to nothing halfway down, so a gloss path should end at or below that height
    // to show no lower edge.
    gc.SetBrush(gc.CreateLinearGradientBrush(0, top, 0, (top + bottom) / 2, wxColour(255, 255, 255, 120),
                                             wxColour(255, 255, 255, 0)));
    gc.FillPath(gloss);
}

void drawRoundBadge(wxGraphicsContext& gc, const Palette& p) {
    const double cx = kSize / 2;
    const double cy = 61;
    const double r = 54;
    drawShadow(gc, cx, 118, 40, 5);
    wxGraphicsPath circle = gc.CreatePath();
    circle.AddCircle(cx, cy, r);
    wxGraphicsPath gloss = gc.CreatePath();
    // Spans y from about 10.8 to 62.1, just past the badge's middle at 61, where the gloss has
    // faded out.
    gloss.AddEllipse(cx - r * 0.78, cy - r * 0.93, r * 1.56, r * 0.95);
    fillBadge(gc, circle, p, cy - r, cy + r, gloss);
}

void strokeSymbol(wxGraphicsContext& gc, const wxGraphicsPath& path, const wxColour& colour, double width) {
    wxGraphicsPenInfo info(colour, width);
    info.Cap(wxCAP_ROUND).Join(wxJOIN_ROUND);
    gc.SetPen(gc.CreatePen(info));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.StrokePath(path);
}

void drawError(wxGraphicsContext& gc) {
    drawRoundBadge(gc, {wxColour(240, 98, 82), wxColour(186, 32, 38), wxColour(150, 24, 30)});
    wxGraphicsPath cross = gc.CreatePath();
    const double c = kSize / 2;
    const double cy = 61;
    const double d = 20;
    cross.MoveToPoint(c - d, cy - d);
    cross.AddLineToPoint(c + d, cy + d);
    cross.MoveToPoint(c + d, cy - d);
    cross.AddLineToPoint(c - d, cy + d);
    // Drawn first and 3 px wider, so 1.5 px of it shows on each side of the white stroke.
    strokeSymbol(gc, cross, wxColour(120, 10, 16, 70), 15); // engraved edge
    strokeSymbol(gc, cross, *wxWHITE, 12);
}

void drawWarning(wxGraphicsContext& gc) {
    drawShadow(gc, kSize / 2, 118, 50, 5);
    // A triangle with rounded corners: straight edges joined by short arcs.
    const double top = 10;
    const double bottom = 112;
    const double left = 8;
    const double right = kSize - 8;
    wxGraphicsPath tri = gc.CreatePath();
    // Start mid-way along the base so that every corner is a rounded join.
    tri.MoveToPoint(kSize / 2, bottom);
    // Each call names the corner, then a point on the next edge, and adds the straight line up to
    // its arc itself.
    tri.AddArcToPoint(left, bottom, kSize / 2, top, 12);
    tri.AddArcToPoint(kSize / 2, top, right, bottom, 12);
    tri.AddArcToPoint(right, bottom, kSize / 2, bottom, 12);
    tri.CloseSubpath();
    wxGraphicsPath gloss = gc.CreatePath();
    gloss.MoveToPoint(kSize / 2, top + 6);
    gloss.AddLineToPoint(kSize / 2 + 30, 66);
    gloss.AddLineToPoint(kSize / 2 - 30, 66);
    gloss.CloseSubpath();
    fillBadge(gc, tri, {wxColour(255, 214, 92), wxColour(242, 158, 28), wxColour(196, 120, 10)}, top, bottom,
              gloss);
    const wxColour ink(70, 48, 8);
    wxGraphicsPath stem = gc.CreatePath();
    stem.MoveToPoint(kSize / 2, 44);
    stem.AddLineToPoint(kSize / 2, 76);
    strokeSymbol(gc, stem, ink, 12);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(ink));
    // The stem's round cap reaches 76 + 6 = 82, which leaves 6 px above the dot.
    gc.DrawEllipse(kSize / 2 - 7, 88, 14, 14);
}

void drawQuestion(wxGraphicsContext& gc) {
    drawRoundBadge(gc, {wxColour(92, 170, 236), wxColour(30, 98, 178), wxColour(22, 74, 140)});
    const double c = kSize / 2;
    wxGraphicsPath hook = gc.CreatePath();
    // The bowl of the mark: most of a circle, then a bend down into the stem.
    hook.AddArc(c, 47, 15, M_PI * 1.05, M_PI * 2.25, true);
    // The arc runs clockwise over the top and ends 45 degrees below the right, near (c + 10.6,
    // 57.6), where this curve takes over.
    hook.AddCurveToPoint(c + 4, 60, c, 62, c, 72);
    strokeSymbol(gc, hook, wxColour(10, 50, 110, 70), 14);
    strokeSymbol(gc, hook, *wxWHITE, 11);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE_BRUSH);
    gc.DrawEllipse(c - 7, 81, 14, 14);
}

void drawInformation(wxGraphicsContext& gc) {
    drawRoundBadge(gc, {wxColour(88, 190, 230), wxColour(22, 120, 186), wxColour(16, 92, 148)});
    const double c = kSize / 2;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE_BRUSH);
    gc.DrawEllipse(c - 8, 26, 16, 16);
    wxGraphicsPath stem = gc.CreatePath();
    stem.MoveToPoint(c, 54);
    stem.AddLineToPoint(c, 90);
    strokeSymbol(gc, stem, *wxWHITE, 14);
}

} // namespace

wxImage messageIconImage(MessageIcon kind) {
    wxImage image(kMessageIconSize, kMessageIconSize);
    image.SetAlpha();
    // SetAlpha() without data allocates the channel but does not fill it.
    std::fill_n(image.GetAlpha(), kMessageIconSize * kMessageIconSize, 0);
    {
        // The context copies its pixels back into the image when destroyed, so this block must
        // close before the image is returned.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc) {
            // Without a context the caller gets a fully transparent image of the usual size.
            return image;
        }
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        switch (kind) {
        case MessageIcon::Error:
            drawError(*gc);
            break;
        case MessageIcon::Warning:
            drawWarning(*gc);
            break;
        case MessageIcon::Question:
            drawQuestion(*gc);
            break;
        case MessageIcon::Information:
            drawInformation(*gc);
            break;
        }
    }
    return image;
}
