#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <initializer_list>

class Theme;
class wxBeveledPanel;
class wxCellViewDefaultDataSource;
class wxDialog;
class wxSizer;
class wxStaticText;
class wxTopLevelWindow;
class wxWindow;

// Small pieces shared by the dialogs' layouts.
namespace dialog_layout {

// A section heading: a static text in the bold version of the parent's font.
wxStaticText* sectionTitle(wxWindow* parent, const wxString& label);

// A bar for push buttons: a beveled panel, sunken outside and raised inside.
wxBeveledPanel* buttonBar(wxWindow* parent);

// Lays `buttons` (children of `bar`) out side by side between two stretching
// spaces, each with `border` pixels around it.
void centreButtons(wxBeveledPanel* bar, std::initializer_list<wxWindow*> buttons, int border);

// Gives every cell the theme's row colour (even rows) or alternate row colour
// (odd rows), with text that stays readable on it.
void stripeRows(wxCellViewDefaultDataSource& rows, const Theme& theme);

// Fits the columns to their contents, but keeps each at least as wide as
// its width in `dipWidths` (device-independent pixels of `window`), so a short
// list does not shrink to cramped columns.
void fitColumns(wxCellViewDefaultDataSource& rows, std::initializer_list<int> dipWidths, wxWindow* window);

// Ends the dialog with `code`: the modal loop when it runs one, otherwise it
// keeps the code and hides the dialog.
void endDialog(wxDialog* dialog, int code);

// Gives the control the wanted width in device-independent pixels, or the
// width GTK needs for it when that is more (a GTK spin button narrower than
// its entry and both buttons clips them; so does a drop-down its arrow).
void setWidthAtLeast(wxWindow* control, int dipWidth);

// The larger of the two sizes in each direction.
wxSize atLeast(const wxSize& wanted, const wxSize& needed);

// Sizes a window by its sizer: what the content needs becomes its minimum
// size, and it opens at that size or at `dipFloor` (device-independent
// pixels), whichever is larger. GTK gives some controls their final size
// only once they are on the screen (a theme's padding, a font it loads late),
// so this is done again when the window is first shown; it only grows then.
void fitToContent(wxTopLevelWindow* window, const wxSize& dipFloor);

} // namespace dialog_layout
