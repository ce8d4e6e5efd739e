#include "ui/controls/wxRowItem.h"

#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxRowItem, wxObject);

wxRowItem::wxRowItem(const wxString& text)
    : m_text(text), m_backgroundColour(255, 255, 255), m_textColour(0, 0, 0),
      m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {}
