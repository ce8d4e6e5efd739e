#pragma once

#include <wx/dialog.h>

#include <memory>

class ThemeManager;
class wxGradientButton;
class wxHyperlinkCtrl;
class wxStaticText;

// The program's version (the build's project version).
const char* programVersion();
// The web site the About dialog links to (a setting of the build).
const char* programHomepage();

// The small modal dialog of the About command: the application image, the
// headline, the version, a description, the copyright line of the current
// year, a link to the web site and a Close button.
class AboutWindow : public wxDialog {
public:
    AboutWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes);

    wxStaticText* GetVersionText() const { return m_version; }
    wxStaticText* GetCopyrightText() const { return m_copyright; }
    wxHyperlinkCtrl* GetLink() const { return m_link; }
    wxGradientButton* GetCloseButton() const { return m_close; }

    int ShowModal() override;

private:
    void BuildLayout();
    void Finish();

    std::shared_ptr<ThemeManager> m_themes;
    wxStaticText* m_version = nullptr;
    wxStaticText* m_copyright = nullptr;
    wxHyperlinkCtrl* m_link = nullptr;
    wxGradientButton* m_close = nullptr;
};
