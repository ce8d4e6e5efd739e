/*
 * Builds both contexts once, in the constructor; the wxGCDC owns the graphics context passed to it
 * and is destroyed before m_paint.
 */
#include "ui/controls/wxAntialiasedPaintDC.h"

#include <wx/graphics.h>

wxAntialiasedPaintDC::wxAntialiasedPaintDC(wxWindow* window) : m_paint(window) {
    if (wxGraphicsContext* gc = wxGraphicsContext::Create(m_paint)) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        m_smooth = std::make_unique<wxGCDC>(gc);
    }
}

wxDC& wxAntialiasedPaintDC::GetDC() {
    if (m_smooth) {
        return *m_smooth;
    }
    return m_paint;
}
