#pragma once

#include <wx/object.h>
#include <wx/string.h>

// How a column places its texts (the header title and the cells).
enum wxColumnAlignment { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

// How a sortable column compares its cells.
enum wxColumnSortType {
    SortText = 0,   // case-insensitive text comparison
    SortNumeric = 1 // comparison of the leading decimal integer
};

// One column of a cell view: title, width in pixels, alignment and sorting.
class wxColumn : public wxObject {
public:
    // A width of 0 fits the column to its title (64 pixels for an empty title).
    wxColumn(const wxString& title = wxString(), int width = 0, int alignment = AlignLeft,
             bool sortable = false);

    const wxString& GetTitle() const { return m_title; }
    int GetWidth() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int alignment) { m_alignment = alignment; }
    bool IsSortable() const { return m_sortable; }
    int GetSortType() const { return m_sortType; }
    void SetSortType(int sortType) { m_sortType = sortType; }

private:
    wxString m_title;
    int m_width;
    int m_alignment;
    bool m_sortable;
    int m_sortType = SortText;

    wxDECLARE_DYNAMIC_CLASS(wxColumn);
};
