/*
 * Shows fixed program information in a dialog and brings the ways of closing it together in one
 * place. The constructor builds the controls first and binds handlers afterwards, since the Close
 * button must exist before it can be bound. The button, Escape and the window's close box lead to
 * Finish, which ends a modal run or hides a modeless window. The size is fitted once after the
 * layout is built and again when the dialog is shown.
 */
#include "ui/windows/AboutWindow.h"

#include "app/Translator.h"
#include "resources/Artwork.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"

#include <wx/datetime.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <utility>

const char* programVersion() {
    return VORNELSTEAD_VERSION;
}

const char* programHomepage() {
    return VORNELSTEAD_HOMEPAGE;
}

AboutWindow::AboutWindow(wxWindow* parent, std::shared_ptr<ThemeManager> themes)
    : wxDialog(parent, wxID_ANY, tr("about.title"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      m_themes(std::move(themes)) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_WINDOW));
    BuildLayout();
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Finish();
            return;
        }
        // Keys other than Escape have to travel on, or Tab and Enter would not reach the controls.
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(); });
    // GTK gives some controls (the link) their final height only once they
    // are shown: fit the dialog again then, so the Close button is not squeezed.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) {
            GetSizer()->SetSizeHints(this);
        }
    });
    CentreOnParent();
}

void AboutWindow::BuildLayout() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    auto* image = new wxStaticBitmap(this, wxID_ANY, applicationImage().GetBitmap(FromDIP(wxSize(64, 64))),
                                     wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    head->Add(image, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    auto* titles = new wxBoxSizer(wxVERTICAL);
    auto* headline = new wxStaticText(this, wxID_ANY, tr("about.headline"), wxDefaultPosition, wxDefaultSize,
                                      0, "staticText");
    // The headline is eight points larger than the system's GUI font, so a 10 point default gives
    // 18 points.
    wxFont big = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    big.SetPointSize(big.GetPointSize() + 8);
    headline->SetFont(big);
    // Wrap measures the text with the label's current font, so it has to come after SetFont.
    headline->Wrap(FromDIP(400));
    titles->Add(headline, 0, wxALL, 5);
    m_version = new wxStaticText(this, wxID_ANY, trFormat("about.version", std::string(programVersion())));
    titles->Add(m_version, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    head->Add(titles, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(head, 0, wxEXPAND | wxALL, 10);

    sizer->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* description = new wxStaticText(this, wxID_ANY, tr("about.description"), wxDefaultPosition,
                                         wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    description->Wrap(FromDIP(350));
    sizer->Add(description, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);
    const int year = wxDateTime::Now().GetYear();
    m_copyright = new wxStaticText(this, wxID_ANY, trFormat("about.copyright", year), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    sizer->Add(m_copyright, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 15);
    m_link =
        new wxHyperlinkCtrl(this, wxID_ANY, tr("about.visit_website"), wxString::FromUTF8(programHomepage()),
                            wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    sizer->Add(m_link, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    sizer->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND | wxLEFT | wxRIGHT, 10);
    // The theme is dereferenced here, so the dialog needs a manager that has a current theme.
    m_close = new wxGradientButton(this, wxID_OK, tr("common.close"), *m_themes->current());
    sizer->Add(m_close, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);

    SetSizer(sizer);
    // The minimum width is set before Fit so that Fit respects it; -1 leaves the height to the
    // content.
    sizer->SetMinSize(wxSize(FromDIP(400), -1));
    Fit();
}

// The focus call is queued before the base call because that one blocks until the dialog ends; the
// modal event loop then runs it once the dialog is up.
int AboutWindow::ShowModal() {
    // GTK gives the focus to the first child when the dialog appears.
    CallAfter([this] { m_close->SetFocus(); });
    return wxDialog::ShowModal();
}

// EndModal is valid only during a modal run. A window opened with Show is merely hidden with the
// same return code, and destroying it stays with its owner.
void AboutWindow::Finish() {
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}
