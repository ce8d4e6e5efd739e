#include "UiTestHelpers.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>

namespace uitest {

void pumpEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

int colourDistance(const wxColour& a, const wxColour& b) {
    return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                     std::abs(a.Blue() - b.Blue())});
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
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    bitmap.SaveFile(wxString::FromUTF8(dir + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
    // A magnified copy shows the anti-aliasing and the one-pixel lines.
    const wxImage image = bitmap.ConvertToImage();
    image.Scale(image.GetWidth() * 3, image.GetHeight() * 3, wxIMAGE_QUALITY_NEAREST)
        .SaveFile(wxString::FromUTF8(dir + "/" + name + "-x3.png"), wxBITMAP_TYPE_PNG);
}

wxBitmap grabFromScreen(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.GetSize(), 24);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace uitest
