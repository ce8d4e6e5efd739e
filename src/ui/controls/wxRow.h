#pragma once

#include "ui/controls/wxRowItem.h"

#include <wx/arrstr.h>
#include <wx/object.h>

#include <vector>

class wxWindow;

// One row of a cell view: an id that survives sorting, one item per column and a height.
// A row may hold fewer items than there are columns; the missing cells read as defaults.
class wxRow : public wxObject {
public:
    // A fresh id, no items, height 16.
    wxRow();
    // A fresh id and one default-styled item per string; the height is measured without a window.
    explicit wxRow(const wxArrayString& cells);
    // The same, measured only when `measure` is set: the height stays 16 until UpdateHeight,
    // for owners that set the cells' fonts and measure every row afterwards.
    wxRow(const wxArrayString& cells, bool measure);
    // Copies keep the id: a copy is the same row in another place.
    wxRow(const wxRow& other) = default;
    wxRow& operator=(const wxRow& other) = default;
    wxRow(wxRow&& other) noexcept = default;
    wxRow& operator=(wxRow&& other) noexcept = default;

    const wxString& GetId() const { return m_id; }
    unsigned GetItemCount() const { return static_cast<unsigned>(m_items.size()); }
    int GetHeight() const { return m_height; }

    // The cell itself, or nullptr out of range.
    const wxRowItem* GetItem(unsigned col) const { return Item(col); }
    // Out of range, the reads give the defaults of a new cell (empty text, white, black,
    // default GUI font, no bitmap) and the writes do nothing.
    wxString GetItemText(unsigned col) const;
    wxColour GetItemBackgroundColour(unsigned col) const;
    wxColour GetItemTextColour(unsigned col) const;
    wxFont GetItemFont(unsigned col) const;
    wxBitmap GetItemBitmap(unsigned col) const;

    void SetItemText(unsigned col, const wxString& text, bool updateHeight = false);
    void SetItemBackgroundColour(unsigned col, const wxColour& colour);
    void SetItemTextColour(unsigned col, const wxColour& colour);
    void SetItemFont(unsigned col, const wxFont& font);
    void SetItemBitmap(unsigned col, const wxBitmap& bitmap);

    // Height = tallest item (text height, or bitmap height when taller) + 4. Measures on a
    // client device context of the window, or on a memory device context without one.
    void UpdateHeight(wxWindow* window = nullptr);
    // UpdateHeight without a window that also gives each item's MeasureTextWidth in its own font
    // in `textWidths` (one per item): each text is measured once for both.
    void UpdateHeight(std::vector<int>& textWidths);

private:
    const wxRowItem* Item(unsigned col) const { return col < m_items.size() ? &m_items[col] : nullptr; }
    wxRowItem* Item(unsigned col) { return col < m_items.size() ? &m_items[col] : nullptr; }

    wxString m_id;
    std::vector<wxRowItem> m_items;
    int m_height = 16;

    wxDECLARE_DYNAMIC_CLASS(wxRow);
};
