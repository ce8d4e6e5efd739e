#pragma once

// wxTEST_DIALOG support for the program's own message box: answers it with
// one of its answer codes (wxYES, wxNO, wxOK, wxCANCEL) and can keep the
// message it showed. One specialisation for all GUI tests of the program.
#include "ui/controls/wxMessageDialogEx.h"

#include <wx/testing.h>

template <> class wxExpectModal<wxMessageDialogEx> : public wxExpectModalBase<wxMessageDialogEx> {
public:
    explicit wxExpectModal(int answer, wxString* message = nullptr) : m_answer(answer), m_message(message) {}

protected:
    int OnInvoked(wxMessageDialogEx* dialog) const override {
        if (m_message) {
            *m_message = dialog->GetMessage();
        }
        return m_answer;
    }

private:
    int m_answer;
    wxString* m_message;
};
