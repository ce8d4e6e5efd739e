#pragma once

#include "ui/controls/wxGradientButton.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>

class wxStaticText;

// The program's own modal message box: a built-in picture, the message and a
// footer band in the current theme's colours holding one to three
// wxGradientButtons. It reads the toolkit's message-box style flags and ends
// with the toolkit's answer codes (wxYES, wxOK, wxNO, wxCANCEL).
class wxMessageDialogEx : public wxDialog {
public:
    // Window ids of the first, second and third button.
    enum { ID_FIRST_BUTTON = 34, ID_SECOND_BUTTON = 35, ID_THIRD_BUTTON = 36 };
    // Bits of the button mode.
    enum { MODE_OK = 1, MODE_YES_NO = 2, MODE_CANCEL = 4 };

    // The borderless child that shows the picture over the dialog's colour.
    class IconPanel : public wxPanel {
    public:
        IconPanel(wxWindow* parent, const wxBitmap& icon);
        // Clears with the dialog's colour and draws the composited picture.
        void Render(wxDC& dc);

    private:
        wxBitmap m_icon;
    };

    wxMessageDialogEx(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                      wxWindow* parent = nullptr);

    int GetButtonMode() const { return m_mode; }
    bool IsNoDefault() const { return m_noDefault; }
    const wxString& GetMessage() const { return m_message; }
    // Button 0, 1 or 2, or nullptr where the style made none.
    wxGradientButton* GetButton(int index) const;
    // The answer code that button `index` ends the dialog with.
    int GetAnswer(int index) const;
    // The button that gets the focus when the dialog is shown.
    wxGradientButton* GetFocusButton() const;
    // The picture as shown (64 x 64 DIP), possibly invalid.
    const wxBitmap& GetMessageBitmap() const { return m_icon; }
    wxStaticText* GetMessageText() const { return m_text; }
    IconPanel* GetIconPanel() const { return m_iconPanel; }
    // Height of the footer band, 0 without a first button.
    int GetFooterHeight() const;

    // Paints the dialog's background and footer band; also the buttons'
    // background painter.
    void PaintBackground(wxDC& dc, const wxRect& rect);

    int ShowModal() override;

    // Replaces "Yes" and "No" with labels that say what each answer does
    // (a dialog without the two buttons keeps its own), and grows the dialog
    // to fit them.
    void SetYesNoLabels(const wxString& yes, const wxString& no);

private:
    void SetupButtons(long style);
    void BuildLayout(long style);
    void OnButton(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void Finish(int answer);
    int EscapeAnswer() const;

    wxString m_message;
    int m_mode = 0;
    bool m_noDefault = false;
    std::array<wxString, 3> m_labels;
    wxBitmap m_icon;
    IconPanel* m_iconPanel = nullptr;
    wxStaticText* m_text = nullptr;
    std::array<wxGradientButton*, 3> m_buttons{};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxMessageDialogEx);
    wxMessageDialogEx() = default;
};

// Shows `message` in a wxMessageDialogEx and returns the answer code.
int wxMessageBoxEx(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                   wxWindow* parent = nullptr);
