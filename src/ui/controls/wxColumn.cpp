/*
 * Builds a column, measuring its title in the system GUI font when no width is given.
 */
#include "ui/controls/wxColumn.h"

#include "ui/controls/wxCellViewDataSource.h"

#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxColumn, wxObject);

namespace {
constexpr int kEmptyTitleWidth = 64;
}

wxColumn::wxColumn(const wxString& title, int width, int alignment, bool sortable)
    : m_title(title), m_width(width), m_alignment(alignment), m_sortable(sortable) {
    // Only 0 asks for fitting; a negative width is stored unchanged.
    if (m_width == 0) {
        m_width = m_title.empty()
                      ? kEmptyTitleWidth
                      : MeasureTextWidth(m_title, wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    }
}
