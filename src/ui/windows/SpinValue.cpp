/*
 * Parses the typed text as a long and clamps it before narrowing, so a number too big for int
 * cannot wrap.
 */
#include "ui/windows/SpinValue.h"

#include <wx/spinctrl.h>

#include <algorithm>

int committedSpinValue(wxSpinCtrl* spin) {
    long typed = 0;
    const wxString text = spin->GetTextValue().Strip(wxString::both);
    if (!text.ToLong(&typed)) {
        return spin->GetValue();
    }
    const int value = static_cast<int>(std::clamp<long>(typed, spin->GetMin(), spin->GetMax()));
    spin->SetValue(value);
    return value;
}
