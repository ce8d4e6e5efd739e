#pragma once

#include "scan/TargetRegistry.h"
#include "support/TempDir.h"

#include <wx/modalhook.h>
#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DatabaseManager;
class ThemeManager;
class wxDialog;
class wxSpinCtrl;
class wxWindow;

namespace uitest {

// Answers every wxMessageDialogEx shown meanwhile with its first button,
// without showing it, and keeps its caption and message. Other dialogs run.
class MessageBoxRecorder : public wxModalDialogHook {
public:
    struct Shown {
        wxString caption;
        wxString message;
    };

    MessageBoxRecorder() { Register(); }
    ~MessageBoxRecorder() override { Unregister(); }

    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }
    // Which button answers the boxes from now on (0, the first, at first: OK or Yes).
    void answerWithButton(int index) { m_answer = index; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::vector<Shown> m_shown;
    int m_answer = 0;
};

// A registry over a real database file with the built-in catalogue, for the
// dialogs that read or change them.
class CatalogueFixture {
public:
    CatalogueFixture();
    ~CatalogueFixture();
    CatalogueFixture(const CatalogueFixture&) = delete;
    CatalogueFixture& operator=(const CatalogueFixture&) = delete;

    const std::shared_ptr<DatabaseManager>& database() const { return m_database; }
    TargetRegistry& registry() { return m_registry; }
    // Position of the catalogue service `name` in the registry, or -1.
    int catalogueIndex(const std::string& name) const;

private:
    test::TempDir m_dir;
    std::shared_ptr<DatabaseManager> m_database;
    TargetRegistry m_registry;
};

// Position of the catalogue service `name` in `registry`, or -1.
int catalogueIndex(const TargetRegistry& registry, const std::string& name);

// Sends a button click event from `window` (a wxGradientButton or any window).
void click(wxWindow* window);

// Sets the text of a text field, or the value of a spin field from text
// (committed at once, as after the field lost the focus).
void type(wxWindow* field, const wxString& text);

// Types `text` into the spin field through the display, as a user does: a
// click into it, select all, the keys. GTK keeps such text uncommitted while
// the field has the focus, which is what the dialogs must cope with. The
// field's window must be shown. False when the text did not arrive.
bool typeThroughDisplay(wxSpinCtrl* field, const wxString& text);

// Delivers events until `done` holds or `limit` passes; whether it held.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Shows `dialog` modally and runs `script` inside its modal loop; returns
// the code the dialog ended with. The script must end the dialog.
int runModal(wxDialog* dialog, std::function<void()> script);

// Fails the test for every shown control under `parent` (at any depth) that leaves its parent,
// and for every label, button or field smaller than it needs.
void expectNothingClipped(wxWindow* parent);

// With VORNELSTEAD_SCREENSHOTS set, captures the window from the display as <name>.png there
// (with the GTK theme in the name when GTK_THEME is set).
void captureWindow(wxWindow* window, const std::string& name);

// Loads English as the current language (once per program).
void useEnglish();

// A theme manager with the theme `index` active.
std::shared_ptr<ThemeManager> themesWith(int index = 1);

} // namespace uitest
