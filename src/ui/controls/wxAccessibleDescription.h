#pragma once

#include <wx/string.h>

class wxWindow;

// The name and role a screen reader is told for one of the program's own controls. The toolkit's
// GTK port exposes a window it draws itself as an unnamed panel; this gives its GTK widget's
// accessible object (ATK, exported over AT-SPI) the name and the role of what it is.
class wxAccessibleDescription {
public:
    enum class Role { PushButton, Table };

    // Names `window` (mnemonic marks removed) and gives it `role`.
    static void Describe(wxWindow* window, const wxString& name, Role role);
    // Names every text field and combo box under `root` that has no accessible name yet: after
    // the field label ("Host name:") that stands before it in its sizer, else after its hint. GTK names a
    // field only when a label is tied to it, which the toolkit never does.
    static void NameFields(wxWindow* root);
    // What the accessible object of `window` says now (for checks without a screen reader).
    static wxString NameOf(wxWindow* window);
    static wxString RoleNameOf(wxWindow* window);
};
