#pragma once

#include <wx/string.h>

#include <cstddef>
#include <optional>
#include <string>

class wxSpinCtrl;
class wxWindow;

// A dialog's fields checked against the bounds every way in holds hosts and
// services to (TextCheck.h, FieldLimits.h). A field that breaks one is named
// by its label in a warning, gets the focus, and the dialog stays open:
// nothing is cut, clamped or stored.
class FieldCheck {
public:
    // True when `value` (UTF-8) fits the field labelled `labelKey`: at most
    // `limit` bytes, no control character.
    static bool text(wxWindow* dialog, wxWindow* control, const char* labelKey, const std::string& value,
                     std::size_t limit);
    // The whole number typed into `spin` (read from its text, since GTK takes
    // typed text into the value only on focus loss, and then clamps it to the
    // control's range) when it is from `least` to `most`; nothing otherwise.
    static std::optional<int> number(wxWindow* dialog, wxSpinCtrl* spin, const char* labelKey, int least,
                                     int most);
    // The label's text without its mnemonic mark and trailing colon: "&Host name:" gives "Host name".
    static wxString fieldName(const char* labelKey);
};
