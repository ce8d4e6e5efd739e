/*
 * Holds the cells of one row, gives the row a generated id and keeps a height computed from its
 * contents. Cell reads and writes go through a range-checked lookup, so a column beyond the row's
 * items yields defaults or is ignored. The height is a stored value, not a live one: changing a
 * cell leaves it as it was until a measurement is requested.
 */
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

// Writes `value` in lower-case hexadecimal without leading zeros ("0" for zero); returns the end.
char* AppendHex(char* out, unsigned long long value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

// The seconds keep ids of different runs apart, the counter keeps the rows of one second apart.
// "row_" + seconds in hex + "_" + counter in hex, written by hand: a list of thousands of rows
// makes thousands of ids, and a formatted string costs more than the rest of a new row.
wxString NewRowId() {
    static std::atomic<unsigned long> counter{0};
    // Atomic, so two threads cannot draw the same number; the first row gets 1.
    const unsigned long n = ++counter;
    const auto seconds = static_cast<unsigned long long>(std::time(nullptr));
    // The longest id takes 4 + 16 + 1 + 16 = 37 characters, so 48 are enough. At second 255 the
    // second row would be "row_ff_2".
    char id[48] = "row_";
    char* end = AppendHex(id + 4, seconds);
    *end++ = '_';
    end = AppendHex(end, n);
    return wxString::FromAscii(id, static_cast<std::size_t>(end - id));
}

} // namespace

wxRow::wxRow() : m_id(NewRowId()), m_height(kDefaultRowHeight) {}

wxRow::wxRow(const wxArrayString& cells) : wxRow(cells, true) {}

wxRow::wxRow(const wxArrayString& cells, bool measure) : m_id(NewRowId()), m_height(kDefaultRowHeight) {
    m_items.reserve(cells.size());
    for (const wxString& text : cells) {
        m_items.emplace_back(text);
    }
    if (measure) {
        UpdateHeight(nullptr);
    }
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

// Without `updateHeight` the stored height still describes the old text. The font and bitmap
// setters below never measure, so call UpdateHeight after using them.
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

// Old widths are discarded first, so a vector can be reused from row to row. Entry i belongs to
// item i and covers its text only; a bitmap affects the height but not the width.
void wxRow::UpdateHeight(std::vector<int>& textWidths) {
    textWidths.clear();
    int tallest = 0;
    for (const wxRowItem& item : m_items) {
        const wxSize size = MeasureTextSize(item.GetText(), item.GetFont(), nullptr);
        textWidths.push_back(size.GetWidth());
        int h = size.GetHeight();
        if (item.GetBitmap().IsOk()) {
            h = std::max(h, item.GetBitmap().GetHeight());
        }
        tallest = std::max(tallest, h);
    }
    // Text 15 high beside a bitmap 24 high gives 24 + 4 = 28. A row without items gets 4, not the
    // initial 16.
    m_height = tallest + kRowPadding;
}

// Uses the same height rule as the overload above; change both together, or a row's height would
// depend on which one measured it last.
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
