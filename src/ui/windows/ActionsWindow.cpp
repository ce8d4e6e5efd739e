/*
 * Edits the action settings in a dialog: a program with its arguments, a webhook with its header
 * and format, and whether warnings count too. LoadValues fills the controls from AppConfig;
 * ReadFields is the way back, checking the texts into a Typed that Accept stores and StartTest
 * tries out without saving. A test runs on the thread m_tester with the dispatcher in m_tests, and
 * its reports return to the window's own thread through CallAfter. The thread uses both the window
 * and the dispatcher, so it has to be joined before either goes.
 */
#include "ui/windows/ActionsWindow.h"

#include "actions/ActionDispatcher.h"
#include "actions/ActionSettings.h"
#include "actions/OutageEvents.h"
#include "app/AppConfig.h"
#include "app/Translator.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DialogLayout.h"

#include <nlohmann/json.hpp>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <ctime>

namespace {

// The settings' JSON array as the two fields show it: the path, and the arguments one a line.
void splitProgram(const std::string& json, std::string& path, std::string& arguments) {
    std::vector<std::string> words;
    // checkActionProgram returns an empty text for a valid setting and fills words. For an invalid
    // or empty one both outputs stay as the caller passed them, so the fields come up blank.
    if (!checkActionProgram(json, &words).empty() || words.empty()) {
        return;
    }
    path = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        // The line break goes before the second and later arguments only, so none trails:
        // ["/bin/page","-u","ops"] gives the path "/bin/page" and the arguments "-u\nops".
        arguments += (i > 1 ? "\n" : "") + words[i];
    }
}

} // namespace

ActionsWindow::ActionsWindow(wxWindow* parent, std::shared_ptr<AppConfig> config,
                             std::shared_ptr<ThemeManager> themes)
    : wxDialog(parent, wxID_ANY, tr("actions.title"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_config(std::move(config)), m_themes(std::move(themes)) {
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout();
    // Needs the controls that BuildLayout has just created.
    LoadValues();
    m_test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartTest(); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); });
    Bind(wxEVT_CHAR_HOOK, &ActionsWindow::OnCharHook, this);
    CentreOnParent();
}

ActionsWindow::~ActionsWindow() {
    // A test still running is stopped and waited for here, before the window's event handler
    // goes, so its result can never reach a window that is gone.
    if (m_tests) {
        // stop comes before the join, so that closing the window asks the test to end instead of
        // just waiting it out. m_tests is null when no test was started.
        m_tests->stop();
    }
    // A thread that has finished still counts as joinable until it is joined, and destroying a
    // joinable std::thread ends the program.
    if (m_tester.joinable()) {
        m_tester.join();
    }
}

void ActionsWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY, tr("actions.intro"));
    intro->Wrap(FromDIP(460));
    sizer->Add(intro, 0, wxALL, 10);

    // The labels of both sections share one width, so their fields start at one x.
    std::vector<wxStaticText*> labels;
    // Creates a label and also records it in labels, for the width pass further down; a label made
    // without this helper would not be aligned with the others.
    const auto label = [&labels](wxWindow* parent, const char* key) {
        labels.push_back(new wxStaticText(parent, wxID_ANY, tr(key)));
        return labels.back();
    };
    sizer->Add(dialog_layout::sectionTitle(this, tr("actions.program_section")), 0, wxLEFT | wxTOP, 10);
    auto* programPanel = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* programFields = new wxFlexGridSizer(2, FromDIP(wxSize(8, 8)));
    programFields->AddGrowableCol(1);
    programFields->Add(label(programPanel, "actions.program"), 0, wxALIGN_CENTER_VERTICAL);
    m_program = new wxTextCtrl(programPanel, wxID_ANY);
    m_program->SetHint("/usr/local/bin/page");
    m_program->SetName(tr("actions.program"));
    programFields->Add(m_program, 1, wxEXPAND);
    programFields->Add(label(programPanel, "actions.arguments"), 0, wxALIGN_TOP);
    m_arguments = new wxTextCtrl(programPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 FromDIP(wxSize(-1, 60)), wxTE_MULTILINE);
    m_arguments->SetName(tr("actions.arguments"));
    programFields->Add(m_arguments, 1, wxEXPAND);
    auto* programColumn = new wxBoxSizer(wxVERTICAL);
    programColumn->Add(programFields, 1, wxEXPAND | wxALL, 8);
    programPanel->SetSizer(programColumn);
    sizer->Add(programPanel, 0, wxEXPAND | wxALL, 6);

    sizer->Add(dialog_layout::sectionTitle(this, tr("actions.webhook_section")), 0, wxLEFT | wxTOP, 10);
    auto* hookPanel = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* hookFields = new wxFlexGridSizer(2, FromDIP(wxSize(8, 8)));
    hookFields->AddGrowableCol(1);
    hookFields->Add(label(hookPanel, "actions.webhook"), 0, wxALIGN_CENTER_VERTICAL);
    m_webhook = new wxTextCtrl(hookPanel, wxID_ANY);
    m_webhook->SetHint("https://push.example.org/hook");
    m_webhook->SetName(tr("actions.webhook"));
    dialog_layout::setWidthAtLeast(m_webhook, 320);
    hookFields->Add(m_webhook, 1, wxEXPAND);
    hookFields->Add(label(hookPanel, "actions.header"), 0, wxALIGN_CENTER_VERTICAL);
    m_header = new wxTextCtrl(hookPanel, wxID_ANY);
    m_header->SetHint("Authorization: Bearer …");
    m_header->SetName(tr("actions.header"));
    hookFields->Add(m_header, 1, wxEXPAND);
    hookFields->Add(label(hookPanel, "actions.format"), 0, wxALIGN_CENTER_VERTICAL);
    m_format = new wxChoice(hookPanel, wxID_ANY);
    m_format->Append(tr("actions.format_json"));
    m_format->Append(tr("actions.format_text"));
    hookFields->Add(m_format, 0);
    auto* hookColumn = new wxBoxSizer(wxVERTICAL);
    hookColumn->Add(hookFields, 1, wxEXPAND | wxALL, 8);
    hookPanel->SetSizer(hookColumn);
    sizer->Add(hookPanel, 0, wxEXPAND | wxALL, 6);

    // The two sections have separate grid sizers, which know nothing of each other's columns.
    // Giving the labels the widest best width as their minimum lines them up: with widths of 80
    // and 120, both take 120.
    int widest = 0;
    for (const wxStaticText* l : labels) {
        widest = std::max(widest, l->GetBestSize().x);
    }
    for (wxStaticText* l : labels) {
        l->SetMinSize(wxSize(widest, -1));
    }

    m_onWarnings = new wxCheckBox(this, wxID_ANY, tr("actions.on_warnings"));
    sizer->Add(m_onWarnings, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* testRow = new wxBoxSizer(wxHORIZONTAL);
    m_test = new wxGradientButton(this, ID_TEST, tr("actions.test"), theme);
    testRow->Add(m_test, 0, wxALIGN_TOP);
    // Without wrapping, a report line stays on one line of the field and long ones scroll
    // sideways.
    m_result = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(-1, 70)),
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    m_result->SetName(tr("actions.test"));
    testRow->Add(m_result, 1, wxEXPAND | wxLEFT, 8);
    sizer->Add(testRow, 1, wxEXPAND | wxALL, 10);

    wxBeveledPanel* bar = dialog_layout::buttonBar(this);
    m_ok = new wxGradientButton(bar, ID_OK, tr("dlg.btn_ok"), theme);
    m_cancel = new wxGradientButton(bar, ID_CANCEL, tr("dlg.btn_cancel"), theme);
    dialog_layout::centreButtons(bar, {m_ok, m_cancel}, 8);
    sizer->Add(bar, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    dialog_layout::fitToContent(this, wxSize(500, 480));
}

void ActionsWindow::LoadValues() {
    const AppConfig::Actions& actions = m_config->actions();
    std::string path;
    std::string arguments;
    splitProgram(actions.program, path, arguments);
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing.
    m_program->ChangeValue(wxString::FromUTF8(path));
    m_arguments->ChangeValue(wxString::FromUTF8(arguments));
    m_webhook->ChangeValue(wxString::FromUTF8(actions.webhook));
    m_header->ChangeValue(wxString::FromUTF8(actions.header));
    // A stored format other than 1 shows as the first choice, JSON; the choices must stay in the
    // order in which BuildLayout appends them.
    m_format->SetSelection(actions.webhookFormat == 1 ? 1 : 0);
    m_onWarnings->SetValue(actions.onWarnings);
}

// Checks the fields in the order program, webhook, header and stops at the first bad one, with a
// message and the focus on that field. After false, typed may be partly filled and must not be
// used.
bool ActionsWindow::ReadFields(Typed& typed) {
    const auto refuse = [this](const char* key, wxTextCtrl* field) {
        wxMessageBoxEx(tr(key), tr("dialog.error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        field->SetFocus();
        return false;
    };
    const std::string path = m_program->GetValue().Strip(wxString::both).utf8_string();
    nlohmann::json words = nlohmann::json::array();
    // Arguments count only together with a path; without one they are ignored and the program
    // setting becomes an empty string, not an empty JSON array.
    if (!path.empty()) {
        words.push_back(path);
        wxStringTokenizer lines(m_arguments->GetValue(), "\n", wxTOKEN_RET_EMPTY_ALL);
        while (lines.HasMoreTokens()) {
            const wxString line = lines.GetNextToken();
            // Empty lines are dropped, so a line break at the end adds no argument. Lines are not
            // trimmed or split at blanks: the path /bin/page with the lines "-u", "" and "ops
            // desk" gives ["/bin/page","-u","ops desk"].
            if (!line.empty()) {
                words.push_back(line.utf8_string());
            }
        }
    }
    typed.program = path.empty() ? std::string() : words.dump();
    if (!checkActionProgram(typed.program).empty()) {
        return refuse("actions.bad_program", m_program);
    }
    typed.webhook = m_webhook->GetValue().Strip(wxString::both).utf8_string();
    if (!checkActionWebhookUrl(typed.webhook).empty()) {
        return refuse("actions.bad_webhook", m_webhook);
    }
    typed.header = m_header->GetValue().Strip(wxString::both).utf8_string();
    if (!checkActionWebhookHeader(typed.header).empty()) {
        return refuse("actions.bad_header", m_header);
    }
    // Having no selection also counts as 0, so format is 0 or 1 here.
    typed.format = m_format->GetSelection() == 1 ? 1 : 0;
    typed.onWarnings = m_onWarnings->GetValue();
    return true;
}

void ActionsWindow::Accept() {
    Typed typed;
    // After a refusal the dialog stays open with the typed texts, and the configuration is
    // untouched.
    if (!ReadFields(typed)) {
        return;
    }
    m_config->setActions({typed.program, typed.webhook, typed.header, typed.format, typed.onWarnings});
    Finish(wxID_OK);
}

// Tries the values as typed, so the user can test them before pressing OK; m_config is not
// changed.
void ActionsWindow::StartTest() {
    Typed typed;
    if (IsTesting() || !ReadFields(typed)) {
        return;
    }
    // The thread of an earlier test must be joined before a new one is assigned to m_tester, since
    // assigning over a joinable std::thread ends the program. It also has to be done with the old
    // dispatcher before m_tests is replaced below.
    if (m_tester.joinable()) {
        m_tester.join();
    }
    const ActionSettings settings =
        ActionSettings::fromTexts(typed.program, typed.webhook, typed.header, typed.format, typed.onWarnings);
    // Returns before the button is disabled, since no thread would follow to enable it again.
    if (!settings.any()) {
        m_result->ChangeValue(tr("actions.nothing"));
        return;
    }
    m_tests = std::make_unique<ActionDispatcher>();
    m_tests->configure(settings);
    m_result->ChangeValue(tr("actions.testing"));
    m_test->Disable();
    m_testDone = false;
    // The thread borrows the dispatcher through a plain pointer. m_tests keeps the object alive,
    // as both the next test and the destructor join the thread before it is released.
    ActionDispatcher* tests = m_tests.get();
    m_tester = std::thread([this, tests] {
        // Runs on the worker thread, so the window stays responsive; no control may be touched
        // here, which is why the reports are copied into the queued call.
        const auto lines = tests->test(testEvent(thisMachineName(), std::time(nullptr)));
        // Queued to this window; the destructor joins this thread before the window's handler goes.
        CallAfter([this, lines] { ShowTestResult(lines); });
    });
}

// Runs on the window's thread, queued by the test thread. It ends the testing state that StartTest
// set up: the flag, the waiting text and the disabled button.
void ActionsWindow::ShowTestResult(const std::vector<ActionReport>& reports) {
    m_testDone = true;
    wxString text;
    for (const ActionReport& report : reports) {
        text << wxString::FromUTF8(report.line) << "\n";
    }
    // Strips the line break that the loop adds after the last report, so no blank line ends the
    // field.
    m_result->ChangeValue(text.Strip(wxString::trailing));
    m_test->Enable();
}

// OK, Cancel and Escape all close the dialog through here, with the result code as their only
// difference.
void ActionsWindow::Finish(int code) {
    dialog_layout::endDialog(this, code);
}

void ActionsWindow::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(wxID_CANCEL);
        return;
    }
    // The hook sees keys before the focused control does; without Skip, typing would not reach the
    // fields.
    event.Skip();
}
