#include "ui/controls/wxRowItem.h"

#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxRowItem, wxObject);

namespace {

// The colours of a new cell, shared by every new cell: a colour holds its data on the heap, and a
// table of thousands of cells would otherwise allocate two per cell only to replace them. Made
// once and never destroyed (cells may outlive the toolkit's static data at exit); cells are made
// on the GUI thread only, like every window's data.
const wxColour& DefaultBackground() {
    static const wxColour* colour = new wxColour(255, 255, 255);
    return *colour;
}

const wxColour& DefaultText() {
    static const wxColour* colour = new wxColour(0, 0, 0);
    return *colour;
}

} // namespace

wxRowItem::wxRowItem(const wxString& text)
    : m_text(text), m_backgroundColour(DefaultBackground()), m_textColour(DefaultText()),
      m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {}
