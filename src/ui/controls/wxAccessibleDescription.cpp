#include "ui/controls/wxAccessibleDescription.h"

#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

AtkObject* accessibleOf(wxWindow* window) {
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
    return dynamic_cast<wxTextCtrl*>(window) != nullptr || dynamic_cast<wxComboBox*>(window) != nullptr ||
           dynamic_cast<wxSpinCtrl*>(window) != nullptr;
}

// The text of the label just before `field` among the windows of its sizer, if that is a field's
// label ("Host name:"); a heading such as "Hosts" above a filter box names no field.
wxString labelBefore(wxWindow* field) {
    const wxSizer* sizer = field->GetContainingSizer();
    if (sizer == nullptr) {
        return {};
    }
    wxWindow* previous = nullptr;
    for (const wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == field) {
            break;
        }
        previous = item->GetWindow() != nullptr ? item->GetWindow() : previous;
    }
    const auto* label = dynamic_cast<wxStaticText*>(previous);
    if (label == nullptr) {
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

} // namespace

void wxAccessibleDescription::NameFields(wxWindow* root) {
    if (root == nullptr) {
        return;
    }
    for (wxWindow* child : root->GetChildren()) {
        if (isField(child) && NameOf(child).empty()) {
            wxString name = labelBefore(child);
            if (name.empty()) {
                name = hintOf(child);
            }
            AtkObject* accessible = accessibleOf(child);
            if (!name.empty() && accessible != nullptr) {
                atk_object_set_name(accessible, name.utf8_str());
            }
        }
        NameFields(child);
    }
}

void wxAccessibleDescription::Describe(wxWindow* window, const wxString& name, Role role) {
    AtkObject* accessible = accessibleOf(window);
    if (accessible == nullptr) {
        return;
    }
    atk_object_set_name(accessible, wxControl::RemoveMnemonics(name).utf8_str());
    atk_object_set_role(accessible, atkRole(role));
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
