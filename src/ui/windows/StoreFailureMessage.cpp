/*
 * Logs the database's last write error, then shows its description in a message box; with a null
 * database both use a default-constructed error, so the box still opens.
 */
#include "ui/windows/StoreFailureMessage.h"

#include "app/Logger.h"
#include "app/Translator.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxMessageDialogEx.h"

void StoreFailureMessage::show(const DatabaseManager* database, wxWindow* parent) {
    const StoreError error = database != nullptr ? database->lastWriteError() : StoreError{};
    logMessage(LogLevel::WARN, "Catalogue change refused by the store: %s", error.message.c_str());
    wxMessageBoxEx(wxString::FromUTF8(describeStoreError(error)), tr("dialog.error"),
                   wxOK | wxICON_ERROR | wxCENTRE, parent);
}
