#include "ui/controls/wxCellViewDataSource.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include <string_view>
#include <unordered_map>

namespace {

constexpr int kWidthPadding = 10;
constexpr int kEmptyTextPadding = 4;

// Measures without a window on one memory context that lives for the process, and remembers
// each text's extent per font: making a context costs more than measuring, and a host list
// measures the same few status texts thousands of times. GUI thread only, like all measuring.
class MemoryMeasurer {
public:
    wxSize extent(const wxString& text, const wxFont& font) {
        FontEntry& entry = entryFor(font);
        const auto found = entry.sizes.find(text);
        if (found != entry.sizes.end()) {
            return found->second;
        }
        const wxSize size = contextFor(font).GetTextExtent(text);
        if (++entries_ > kMaxEntries) {
            clear();
            entryFor(font).sizes.emplace(text, size);
            entries_ = 1;
        } else {
            entry.sizes.emplace(text, size);
        }
        return size;
    }

    int charHeight(const wxFont& font) {
        FontEntry& entry = entryFor(font);
        if (entry.charHeight < 0) {
            entry.charHeight = contextFor(font).GetCharHeight();
        }
        return entry.charHeight;
    }

private:
    static constexpr std::size_t kMaxEntries = 200000;

    struct TextHash {
        std::size_t operator()(const wxString& s) const {
            return std::hash<std::wstring_view>()(std::wstring_view(s.wc_str(), s.length()));
        }
    };
    struct FontEntry {
        std::unordered_map<wxString, wxSize, TextHash> sizes;
        int charHeight = -1;
    };

    // Fonts equal in description share their entry, however many copies of them exist; the
    // description is worked out once per shared font data.
    FontEntry& entryFor(const wxFont& font) {
        const auto known = byData_.find(font.GetRefData());
        if (known != byData_.end()) {
            return *known->second.second;
        }
        FontEntry& entry = byDescription_[font.GetNativeFontInfoDesc()];
        // The copy keeps the font's shared data alive, so its address names only this font.
        byData_.emplace(font.GetRefData(), std::make_pair(font, &entry));
        return entry;
    }

    wxDC& contextFor(const wxFont& font) {
        if (!selected_.IsOk() || selected_.GetRefData() != font.GetRefData()) {
            dc_.SetFont(font);
            selected_ = font;
        }
        return dc_;
    }

    void clear() {
        byData_.clear();
        byDescription_.clear();
        entries_ = 0;
    }

    wxMemoryDC dc_;
    wxFont selected_;
    std::unordered_map<wxString, FontEntry, TextHash> byDescription_;
    std::unordered_map<const wxObjectRefData*, std::pair<wxFont, FontEntry*>> byData_;
    std::size_t entries_ = 0;
};

MemoryMeasurer& memoryMeasurer() {
    static MemoryMeasurer* measurer = new MemoryMeasurer; // outlives every window, never torn down
    return *measurer;
}

// Runs the measurement on a device context of the window, or of memory without a window.
template <typename Measure> int WithMeasuringContext(const wxFont& font, wxWindow* window, Measure measure) {
    if (window) {
        wxClientDC dc(window);
        dc.SetFont(font);
        return measure(dc);
    }
    wxMemoryDC dc;
    dc.SetFont(font);
    return measure(dc);
}

} // namespace

int MeasureTextWidth(const wxString& text, const wxFont& font, wxWindow* window) {
    if (!window && font.IsOk()) {
        return memoryMeasurer().extent(text, font).GetWidth() + kWidthPadding;
    }
    return WithMeasuringContext(font, window,
                                [&](wxDC& dc) { return dc.GetTextExtent(text).GetWidth() + kWidthPadding; });
}

wxSize MeasureTextSize(const wxString& text, const wxFont& font, wxWindow* window) {
    if (!window && font.IsOk()) {
        const wxSize extent = memoryMeasurer().extent(text, font);
        return {extent.GetWidth() + kWidthPadding,
                text.empty() ? memoryMeasurer().charHeight(font) + kEmptyTextPadding : extent.GetHeight()};
    }
    wxSize size;
    WithMeasuringContext(font, window, [&](wxDC& dc) {
        const wxSize extent = dc.GetTextExtent(text);
        size = {extent.GetWidth() + kWidthPadding,
                text.empty() ? dc.GetCharHeight() + kEmptyTextPadding : extent.GetHeight()};
        return 0;
    });
    return size;
}

int MeasureTextHeight(const wxString& text, const wxFont& font, wxWindow* window) {
    if (!window && font.IsOk()) {
        return text.empty() ? memoryMeasurer().charHeight(font) + kEmptyTextPadding
                            : memoryMeasurer().extent(text, font).GetHeight();
    }
    return WithMeasuringContext(font, window, [&](wxDC& dc) {
        if (text.empty()) {
            return dc.GetCharHeight() + kEmptyTextPadding;
        }
        return dc.GetTextExtent(text).GetHeight();
    });
}
