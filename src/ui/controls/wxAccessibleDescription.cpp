#include "ui/controls/wxAccessibleDescription.h"

#include <wx/control.h>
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

} // namespace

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
