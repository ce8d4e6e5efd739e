#include "ui/controls/wxAccessibleDescription.h"

#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewAccessible.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

// A cell view's accessible object is the table of its cells; every other window's is its widget's.
AtkObject* accessibleOf(wxWindow* window) {
    if (auto* view = dynamic_cast<wxCellView*>(window); view != nullptr && view->GetAccessible() != nullptr) {
        return view->GetAccessible()->GetTable();
    }
    auto* widget = window != nullptr ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

AtkRole atkRole(wxAccessibleDescription::Role role) {
    switch (role) {
    case wxAccessibleDescription::Role::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case wxAccessibleDescription::Role::Table:
        return ATK_ROLE_TABLE;
    }
    return ATK_ROLE_UNKNOWN;
}

bool isField(wxWindow* window) {
    // wxComboBox derives from wxChoice, wxCheckListBox from wxListBox.
    return dynamic_cast<wxTextCtrl*>(window) != nullptr || dynamic_cast<wxChoice*>(window) != nullptr ||
           dynamic_cast<wxSpinCtrl*>(window) != nullptr || dynamic_cast<wxListBox*>(window) != nullptr;
}

// The window just before `field` among the windows of its sizer.
wxWindow* windowBefore(wxWindow* field) {
    const wxSizer* sizer = field->GetContainingSizer();
    if (sizer == nullptr) {
        return nullptr;
    }
    wxWindow* previous = nullptr;
    for (const wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == field) {
            break;
        }
        previous = item->GetWindow() != nullptr ? item->GetWindow() : previous;
    }
    return previous;
}

// A window whose text can stand for the field after it: a label, or the radio button or check
// box that switches the field on ("Custom period (seconds):" before the period).
bool labelsFields(wxWindow* window) {
    return dynamic_cast<wxStaticText*>(window) != nullptr ||
           dynamic_cast<wxRadioButton*>(window) != nullptr || dynamic_cast<wxCheckBox*>(window) != nullptr;
}

// The text of the label just before `field` among the windows of its sizer, if that is a field's
// label ("Host name:"); a heading such as "Hosts" above a filter box names no field.
wxString labelBefore(wxWindow* field) {
    auto* label = dynamic_cast<wxControl*>(windowBefore(field));
    if (label == nullptr || !labelsFields(label)) {
        return {};
    }
    wxString text = wxControl::RemoveMnemonics(label->GetLabel()).Strip(wxString::both);
    if (!text.EndsWith(":")) {
        return {};
    }
    text.RemoveLast();
    return text.Strip(wxString::trailing);
}

wxString hintOf(wxWindow* field) {
    if (const auto* text = dynamic_cast<wxTextEntry*>(field)) {
        return text->GetHint();
    }
    return {};
}

// Whether the object has a name set on it. What it says otherwise is not one: a choice reads
// out its chosen item.
bool hasOwnName(wxWindow* window) {
    const AtkObject* accessible = accessibleOf(window);
    return accessible != nullptr && accessible->name != nullptr && *accessible->name != '\0';
}

// The text entry of an editable combo box is an object of its own under the box; it is the
// same field, so it has the same name.
void nameEntryOf(wxWindow* field, const wxString& name) {
    auto* widget =
        dynamic_cast<wxComboBox*>(field) != nullptr ? static_cast<GtkWidget*>(field->GetHandle()) : nullptr;
    GtkWidget* entry = widget != nullptr && GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (entry != nullptr) {
        atk_object_set_name(gtk_widget_get_accessible(entry), name.utf8_str());
    }
}

// A label that names the field is also tied to it both ways, as GTK does for a label it knows
// is a field's, so a screen reader that reads the label knows which field it is for.
void tieLabel(wxWindow* field, AtkObject* accessible) {
    wxWindow* label = windowBefore(field);
    AtkObject* labelAccessible =
        dynamic_cast<wxStaticText*>(label) != nullptr ? accessibleOf(label) : nullptr;
    if (labelAccessible == nullptr) {
        return;
    }
    atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, accessible);
}

} // namespace

void wxAccessibleDescription::DescribeWindow(wxTopLevelWindow* window) {
    if (window == nullptr) {
        return;
    }
    // A dialog is a GTK window like the main one; without this it reads as a second frame.
    if (dynamic_cast<wxDialog*>(window) != nullptr) {
        if (AtkObject* accessible = accessibleOf(window)) {
            atk_object_set_role(accessible, ATK_ROLE_DIALOG);
        }
    }
    NameFields(window);
}

void wxAccessibleDescription::NameFields(wxWindow* root) {
    if (root == nullptr) {
        return;
    }
    for (wxWindow* child : root->GetChildren()) {
        if (isField(child) && !hasOwnName(child)) {
            wxString name = labelBefore(child);
            if (name.empty()) {
                name = hintOf(child);
            }
            AtkObject* accessible = accessibleOf(child);
            if (!name.empty() && accessible != nullptr) {
                atk_object_set_name(accessible, name.utf8_str());
                tieLabel(child, accessible);
                nameEntryOf(child, name);
            }
        }
        NameFields(child);
    }
}

void wxAccessibleDescription::Describe(wxWindow* window, const wxString& name, Role role) {
    if (auto* view = dynamic_cast<wxCellView*>(window); view != nullptr && view->GetAccessible() != nullptr) {
        // Named before it is made, so a list nobody reads costs nothing.
        view->GetAccessible()->SetName(wxControl::RemoveMnemonics(name));
        return;
    }
    AtkObject* accessible = accessibleOf(window);
    if (accessible == nullptr) {
        return;
    }
    atk_object_set_name(accessible, wxControl::RemoveMnemonics(name).utf8_str());
    atk_object_set_role(accessible, atkRole(role));
}

void wxAccessibleDescription::Name(wxWindow* window, const wxString& name) {
    if (AtkObject* accessible = accessibleOf(window)) {
        atk_object_set_name(accessible, wxControl::RemoveMnemonics(name).utf8_str());
    }
}

wxString wxAccessibleDescription::NameOf(wxWindow* window) {
    AtkObject* accessible = accessibleOf(window);
    const char* name = accessible != nullptr ? atk_object_get_name(accessible) : nullptr;
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}

wxString wxAccessibleDescription::RoleNameOf(wxWindow* window) {
    AtkObject* accessible = accessibleOf(window);
    return accessible != nullptr ? wxString::FromUTF8(atk_role_get_name(atk_object_get_role(accessible)))
                                 : wxString();
}
