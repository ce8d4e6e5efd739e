/*
 * Draws windows into bitmaps without reading the screen, and measures or saves the result.
 * renderWindow sets up the drawing surface and renderTree walks the window tree, calling the paint
 * code of the known controls. Tests can then read single pixels, check a button's gradient, or
 * write the picture to disk if a folder is configured.
 */
#include "UiTestHelpers.h"

#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewHeader.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uitest {

namespace {
// Rounds to the nearest value. Callers must keep t within 0 to 1, or a channel could leave 0 to
// 255 and wrap in the cast.
wxColour mixColour(const wxColour& a, const wxColour& b, double t) {
    const auto channel = [t](int x, int y) {
        return static_cast<unsigned char>(std::lround(x * (1 - t) + y * t));
    };
    return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()));
}
} // namespace

// Runs the full number of rounds without testing for an empty queue, because handling one event
// may queue another. The application object must already exist.
void pumpEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Alpha is ignored. For example, (10, 20, 30) and (12, 15, 30) are 5 apart.
int colourDistance(const wxColour& a, const wxColour& b) {
    return std::max(
        {std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()), std::abs(a.Blue() - b.Blue())});
}

wxColour pixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

std::string screenshotDir() {
    const char* dir = std::getenv("VORNELSTEAD_SCREENSHOTS");
    return dir ? std::string(dir) : std::string();
}

void saveScreenshot(const wxBitmap& bitmap, const std::string& name) {
    const std::string dir = screenshotDir();
    if (dir.empty()) {
        return;
    }
    // Creates missing parent folders too, and an existing folder is no error.
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    bitmap.SaveFile(wxString::FromUTF8(dir + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
    // A magnified copy shows the anti-aliasing and the one-pixel lines.
    const wxImage image = bitmap.ConvertToImage();
    // Nearest-neighbour scaling turns each pixel into a 3 x 3 block; smoothing would blur the
    // details.
    image.Scale(image.GetWidth() * 3, image.GetHeight() * 3, wxIMAGE_QUALITY_NEAREST)
        .SaveFile(wxString::FromUTF8(dir + "/" + name + "-x3.png"), wxBITMAP_TYPE_PNG);
}

namespace {

// Paints a window before its children so that they land on top. The first matching cast decides
// how it is drawn, and offset is its position in the bitmap.
void renderTree(wxDC& dc, wxWindow* window, const wxPoint& offset) {
    dc.SetDeviceOrigin(offset.x, offset.y);
    // Each window paints only its own area, as on the screen.
    dc.SetClippingRegion(wxPoint(0, 0), window->GetClientSize());
    if (auto* button = dynamic_cast<wxGradientButton*>(window)) {
        button->Render(dc);
    } else if (auto* bevel = dynamic_cast<wxBeveledPanel*>(window)) {
        bevel->Render(dc);
    } else if (auto* dialog = dynamic_cast<wxMessageDialogEx*>(window)) {
        dialog->PaintBackground(dc, dialog->GetClientRect());
    } else if (auto* text = dynamic_cast<wxStaticText*>(window)) {
        dc.SetFont(text->GetFont());
        dc.SetTextForeground(text->GetForegroundColour());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(text->GetLabel(), 0, 0);
    } else if (auto* image = dynamic_cast<wxStaticBitmap*>(window)) {
        dc.DrawBitmap(image->GetBitmap(), 0, 0, true);
    } else if (auto* icon = dynamic_cast<wxMessageDialogEx::IconPanel*>(window)) {
        icon->Render(dc);
    } else if (auto* view = dynamic_cast<wxCellView*>(window)) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(view->GetBackgroundColour()));
        dc.DrawRectangle(view->GetClientRect());
        // The rows are drawn in content coordinates, shifted by the scroll offset.
        const wxPoint scroll = view->GetScrollOffset();
        // With offset y 20 and scroll y 50 the origin is -30, so content at y 50 lands at 20, the
        // top of the view.
        dc.SetDeviceOrigin(offset.x - scroll.x, offset.y - scroll.y);
        view->DrawContents(dc);
        dc.SetDeviceOrigin(offset.x, offset.y);
    } else if (auto* header = dynamic_cast<wxCellViewHeader*>(window)) {
        header->DrawContents(dc);
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(window->GetBackgroundColour()));
        dc.DrawRectangle(window->GetClientRect());
    }
    // Clipping regions intersect, so this one must go before a child or sibling sets its own.
    dc.DestroyClippingRegion();
    for (wxWindow* child : window->GetChildren()) {
        // A top-level child is positioned relative to the screen, not to this window, so it cannot
        // be placed here.
        if (child->IsShown() && !child->IsTopLevel()) {
            renderTree(dc, child, offset + child->GetPosition());
        }
    }
}

} // namespace

wxBitmap renderWindow(wxWindow* window) {
    wxBitmap bitmap(window->GetClientSize(), 24);
    {
        // The inner scope destroys both contexts, the wxGCDC first, so that drawing is finished
        // and the bitmap released before it is returned.
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        renderTree(dc, window, wxPoint(0, 0));
    }
    return bitmap;
}

void expectGradientFill(const wxImage& image, const wxRect& rect, const wxGradientButtonStyle& style) {
    const int inset = style.borderWidth + style.glossLines;
    const double fillHeight = rect.height - 2 * inset + 1;
    const auto expectedAt = [&](double row) {
        return mixColour(style.top, style.bottom, std::clamp((row + 0.5 - inset) / fillHeight, 0.0, 1.0));
    };
    const int x = rect.x + std::max(inset + 4, rect.width / 8);
    for (int row : {inset + 1, rect.height - inset - 2}) {
        SCOPED_TRACE(row == inset + 1 ? "top end" : "bottom end");
        const wxColour actual = pixelAt(image, x, rect.y + row);
        // Starts at the largest possible distance; the closest of five shifts within one row
        // counts.
        int best = 255;
        for (double shift : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
            best = std::min(best, colourDistance(actual, expectedAt(row + shift)));
        }
        EXPECT_LE(best, 4) << "row " << row << " is " << actual.GetAsString(wxC2S_CSS_SYNTAX);
    }
}

} // namespace uitest
