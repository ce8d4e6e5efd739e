/*
 * Checks what was typed into a dialog's field and hands back a yes or a number. text() and
 * number() stop at the first rule that fails and report it through refuse(), so one call shows at
 * most one warning.
 */
#include "ui/windows/FieldCheck.h"

#include "app/Translator.h"
#include "model/TextCheck.h"
#include "ui/controls/wxMessageDialogEx.h"

#include <wx/control.h>
#include <wx/spinctrl.h>

namespace {

// The focus is set after the modal box has closed, so it ends on the refused field.
void refuse(wxWindow* dialog, wxWindow* control, const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE, dialog);
    control->SetFocus();
}

} // namespace

wxString FieldCheck::fieldName(const char* labelKey) {
    wxString name = wxControl::RemoveMnemonics(tr(labelKey)); // "&Host name:" names "Host name"
    name.Trim();                                              // French puts a space before the colon
    if (name.EndsWith(":")) {
        name.RemoveLast();
    }
    return name.Trim();
}

bool FieldCheck::text(wxWindow* dialog, wxWindow* control, const char* labelKey, const std::string& value,
                      std::size_t limit) {
    // The limit counts UTF-8 bytes, not letters: "é" takes two.
    if (value.size() > limit) {
        refuse(dialog, control, trFormat("field.too_long", fieldName(labelKey), value.size(), limit));
        return false;
    }
    if (containsControlCharacter(value) || !isValidUtf8(value)) {
        refuse(dialog, control, trFormat("field.control_character", fieldName(labelKey)));
        return false;
    }
    return true;
}

std::optional<int> FieldCheck::number(wxWindow* dialog, wxSpinCtrl* spin, const char* labelKey, int least,
                                      int most) {
    long long typed = 0;
    const wxString text = spin->GetTextValue().Strip(wxString::both);
    // Parsed as long long, so 3000000000 is refused by the range test rather than wrapped into an
    // int.
    if (!text.ToLongLong(&typed) || typed < least || typed > most) {
        refuse(dialog, spin, trFormat("field.out_of_range", fieldName(labelKey), least, most));
        return std::nullopt;
    }
    // Written back so that the control's value agrees with its text.
    spin->SetValue(static_cast<int>(typed));
    return static_cast<int>(typed);
}
