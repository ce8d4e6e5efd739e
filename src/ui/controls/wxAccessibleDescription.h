#pragma once

#include <wx/string.h>

class wxTopLevelWindow;
class wxWindow;

// The name and role a screen reader is told for one of the program's own controls. The toolkit's
// GTK port exposes a window it draws itself as an unnamed panel; this gives its GTK widget's
// accessible object (ATK, exported over AT-SPI) the name and the role of what it is.
class wxAccessibleDescription {
public:
    enum class Role { PushButton, Table };

    // Names `window` (mnemonic marks removed) and gives it `role`. A cell view is always a table
    // of its cells; it takes the name only.
    static void Describe(wxWindow* window, const wxString& name, Role role);
    // Names a field that has no label of its own beside it (one under a box's heading).
    static void Name(wxWindow* window, const wxString& name);
    // Describes a top-level window as it is shown: a dialog's role, and its fields named.
    static void DescribeWindow(wxTopLevelWindow* window);
    // Names every text field, choice, combo box and spin field under `root` that has no accessible
    // name yet: after the field label ("Host name:", or a radio button's "Custom period:") that
    // stands before it in its sizer, else after its hint, and ties such a label to its field. GTK
    // names a field only when a label is tied to it, which the toolkit never does.
    static void NameFields(wxWindow* root);
    // What the accessible object of `window` says now (for checks without a screen reader).
    static wxString NameOf(wxWindow* window);
    static wxString RoleNameOf(wxWindow* window);
};
