#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/object.h>
#include <wx/string.h>

// One cell of a cell view row: its text and how it is drawn.
class wxRowItem : public wxObject {
public:
    // A new cell has a white background, black text, the default GUI font and no bitmap.
    explicit wxRowItem(const wxString& text = wxString());

    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }
    const wxColour& GetBackgroundColour() const { return m_backgroundColour; }
    void SetBackgroundColour(const wxColour& colour) { m_backgroundColour = colour; }
    const wxColour& GetTextColour() const { return m_textColour; }
    void SetTextColour(const wxColour& colour) { m_textColour = colour; }
    const wxFont& GetFont() const { return m_font; }
    void SetFont(const wxFont& font) { m_font = font; }
    const wxBitmap& GetBitmap() const { return m_bitmap; }
    void SetBitmap(const wxBitmap& bitmap) { m_bitmap = bitmap; }

private:
    wxString m_text;
    wxColour m_backgroundColour;
    wxColour m_textColour;
    wxFont m_font;
    wxBitmap m_bitmap;

    wxDECLARE_DYNAMIC_CLASS(wxRowItem);
};
