#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class ActionDispatcher;
struct ActionReport;
class AppConfig;
class ThemeManager;
class wxCheckBox;
class wxChoice;
class wxGradientButton;
class wxTextCtrl;

// The modal dialog of what an outage does beyond the screen: the program to run (its path and
// its arguments, one a line) and the webhook to send (address, one extra header, the body's
// form), and whether warnings count. "Send a test" runs each action with a test event on a thread
// of its own and shows what came of it. Accepting checks every field first and stores nothing
// while one is wrong.
class ActionsWindow : public wxDialog {
public:
    enum { ID_TEST = 3101, ID_OK = 3102, ID_CANCEL = 3103 };

    ActionsWindow(wxWindow* parent, std::shared_ptr<AppConfig> config, std::shared_ptr<ThemeManager> themes);
    ~ActionsWindow() override;

    wxTextCtrl* GetProgramCtrl() const { return m_program; }
    wxTextCtrl* GetArgumentsCtrl() const { return m_arguments; }
    wxTextCtrl* GetWebhookCtrl() const { return m_webhook; }
    wxTextCtrl* GetHeaderCtrl() const { return m_header; }
    wxChoice* GetFormatChoice() const { return m_format; }
    wxCheckBox* GetWarningsCheckBox() const { return m_onWarnings; }
    wxGradientButton* GetTestButton() const { return m_test; }
    wxTextCtrl* GetResultCtrl() const { return m_result; }
    wxGradientButton* GetOkButton() const { return m_ok; }
    // Whether a test is still running.
    bool IsTesting() const { return m_tester.joinable() && !m_testDone; }

private:
    struct Typed {
        std::string program; // the JSON array the settings keep
        std::string webhook;
        std::string header;
        int format = 0;
        bool onWarnings = false;
    };

    void BuildLayout();
    void LoadValues();
    // The fields as the settings keep them, or false after telling the user what is wrong.
    bool ReadFields(Typed& typed);
    void Accept();
    void StartTest();
    void ShowTestResult(const std::vector<ActionReport>& reports);
    void Finish(int code);
    void OnCharHook(wxKeyEvent& event);

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<ThemeManager> m_themes;
    wxTextCtrl* m_program = nullptr;
    wxTextCtrl* m_arguments = nullptr;
    wxTextCtrl* m_webhook = nullptr;
    wxTextCtrl* m_header = nullptr;
    wxChoice* m_format = nullptr;
    wxCheckBox* m_onWarnings = nullptr;
    wxGradientButton* m_test = nullptr;
    wxTextCtrl* m_result = nullptr;
    wxGradientButton* m_ok = nullptr;
    wxGradientButton* m_cancel = nullptr;
    std::unique_ptr<ActionDispatcher> m_tests;
    std::thread m_tester;
    bool m_testDone = true;
};
