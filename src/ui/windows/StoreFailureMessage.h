#pragma once

class DatabaseManager;
class wxWindow;

// The message box for a catalogue change the store refused: "The change was
// not saved" with the reason in the user's language (a read-only file, a full
// disk, ...), under the caption "dialog.error".
class StoreFailureMessage {
public:
    // Shows the store's reason for its newest refused write.
    static void show(const DatabaseManager* database, wxWindow* parent = nullptr);
};
