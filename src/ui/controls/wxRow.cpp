#include "ui/controls/wxRow.h"

#include "ui/controls/wxCellViewDataSource.h"

#include <wx/settings.h>

#include <algorithm>
#include <atomic>
#include <ctime>

wxIMPLEMENT_DYNAMIC_CLASS(wxRow, wxObject);

namespace {

constexpr int kDefaultRowHeight = 16;
constexpr int kRowPadding = 4;

// The seconds keep ids of different runs apart, the counter keeps the rows of one second apart.
wxString NewRowId() {
    static std::atomic<unsigned long> counter{0};
    const unsigned long n = ++counter;
    const long long seconds = static_cast<long long>(std::time(nullptr));
    return wxString::Format("row_%llx_%lx", seconds, n);
}

} // namespace

wxRow::wxRow() : m_id(NewRowId()), m_height(kDefaultRowHeight) {}

wxRow::wxRow(const wxArrayString& cells) : m_id(NewRowId()) {
    m_items.reserve(cells.size());
    for (const wxString& text : cells) {
        m_items.emplace_back(text);
    }
    UpdateHeight(nullptr);
}

wxString wxRow::GetItemText(unsigned col) const {
    const wxRowItem* item = Item(col);
    return item ? item->GetText() : wxString();
}

wxColour wxRow::GetItemBackgroundColour(unsigned col) const {
    const wxRowItem* item = Item(col);
    return item ? item->GetBackgroundColour() : wxColour(255, 255, 255);
}

wxColour wxRow::GetItemTextColour(unsigned col) const {
    const wxRowItem* item = Item(col);
    return item ? item->GetTextColour() : wxColour(0, 0, 0);
}

wxFont wxRow::GetItemFont(unsigned col) const {
    const wxRowItem* item = Item(col);
    return item ? item->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

wxBitmap wxRow::GetItemBitmap(unsigned col) const {
    const wxRowItem* item = Item(col);
    return item ? item->GetBitmap() : wxBitmap();
}

void wxRow::SetItemText(unsigned col, const wxString& text, bool updateHeight) {
    if (wxRowItem* item = Item(col)) {
        item->SetText(text);
        if (updateHeight) {
            UpdateHeight(nullptr);
        }
    }
}

void wxRow::SetItemBackgroundColour(unsigned col, const wxColour& colour) {
    if (wxRowItem* item = Item(col)) {
        item->SetBackgroundColour(colour);
    }
}

void wxRow::SetItemTextColour(unsigned col, const wxColour& colour) {
    if (wxRowItem* item = Item(col)) {
        item->SetTextColour(colour);
    }
}

void wxRow::SetItemFont(unsigned col, const wxFont& font) {
    if (wxRowItem* item = Item(col)) {
        item->SetFont(font);
    }
}

void wxRow::SetItemBitmap(unsigned col, const wxBitmap& bitmap) {
    if (wxRowItem* item = Item(col)) {
        item->SetBitmap(bitmap);
    }
}

void wxRow::UpdateHeight(wxWindow* window) {
    int tallest = 0;
    for (const wxRowItem& item : m_items) {
        int h = MeasureTextHeight(item.GetText(), item.GetFont(), window);
        if (item.GetBitmap().IsOk()) {
            h = std::max(h, item.GetBitmap().GetHeight());
        }
        tallest = std::max(tallest, h);
    }
    m_height = tallest + kRowPadding;
}
