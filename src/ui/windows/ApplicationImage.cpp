/*
 * Takes the wanted size from the main window's icons, or scales the nearest one when there is no
 * exact match.
 */
#include "ui/windows/ApplicationImage.h"

#include <wx/app.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/toplevel.h>

wxBitmap applicationImage(int size) {
    // wxTheApp is null while no application object exists; the cast gives null for a top window of
    // another kind.
    auto* top = wxTheApp ? dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()) : nullptr;
    if (!top || top->GetIcons().IsEmpty()) {
        return wxBitmap();
    }
    const wxIcon icon = top->GetIcons().GetIconOfExactSize(wxSize(size, size));
    if (icon.IsOk()) {
        return wxBitmap(icon);
    }
    // The nearest picture, scaled smoothly to the wanted size.
    const wxIcon nearest = top->GetIcons().GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NEAREST_LARGER);
    wxImage image = wxBitmap(nearest).ConvertToImage();
    return wxBitmap(image.Scale(size, size, wxIMAGE_QUALITY_HIGH));
}
