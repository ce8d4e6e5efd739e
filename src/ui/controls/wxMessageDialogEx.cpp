/*
 * Builds and runs a themed message box. The constructor turns the style bits into a button mode,
 * labels and a scaled picture, then lays out child windows from them, so the style is decoded
 * before any control exists. Buttons sit in three fixed slots: OK or Yes, No, Cancel; an unused
 * slot stays null. A button click, Escape and a close request all end in Finish, which reports a
 * style-bit number as the answer. The dialog and its buttons share one background painter, so the
 * footer band continues behind the buttons.
 */
#include "ui/controls/wxMessageDialogEx.h"

#include "app/Translator.h"
#include "resources/MessageIcons.h"
#include "ui/themes/SystemTheme.h"
#include "ui/themes/Theme.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(wxMessageDialogEx, wxDialog);

namespace {

// Message-box style bits of the toolkit, as numbers so the mapping is plain.
constexpr long kStyleYes = 2;
// OK outranks Yes and No when a style carries both; see SetupButtons.
constexpr long kStyleOk = 4;
constexpr long kStyleNo = 8;
constexpr long kStyleCancel = 16;
constexpr long kStyleNoDefault = 0x80;
constexpr long kStyleCentre = 1;
constexpr long kStyleWarning = 0x100;
constexpr long kStyleError = 0x200;
constexpr long kStyleQuestion = 0x400;

// The answers reuse the numbers of the matching style bits, so callers compare the result with
// wxYES or wxNO and not with wxID_YES or wxID_NO.
constexpr int kAnswerYes = 2;
constexpr int kAnswerOk = 4;
constexpr int kAnswerNo = 8;
constexpr int kAnswerCancel = 16;

// The most serious bit wins when several are set: error, then warning, then question. With none of
// them the picture is the information one.
MessageIcon iconForStyle(long style) {
    if (style & kStyleError) {
        return MessageIcon::Error;
    }
    if (style & kStyleWarning) {
        return MessageIcon::Warning;
    }
    if (style & kStyleQuestion) {
        return MessageIcon::Question;
    }
    return MessageIcon::Information;
}

// A colour counts only if it was set on the window explicitly; otherwise the system's button face
// is used.
wxColour backgroundOf(const wxWindow* window) {
    return window->UseBackgroundColour() ? window->GetBackgroundColour() : systemColour(wxSYS_COLOUR_BTNFACE);
}

// The theme for the footer: the published one, else a system theme of our own
// with fresh colours.
const Theme& footerTheme() {
    if (const Theme* theme = currentTheme()) {
        return *theme;
    }
    // Static, so the returned reference outlives the call; the colours are reloaded on every use
    // because the system's may have changed since.
    static SystemTheme fallback;
    fallback.reloadColours();
    return fallback;
}

} // namespace

// ---- icon panel ----

wxMessageDialogEx::IconPanel::IconPanel(wxWindow* parent, const wxBitmap& icon)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_icon(icon) {
    // With this style the toolkit does not erase the panel first, so Render has to cover the whole
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        Render(dc);
    });
}

void wxMessageDialogEx::IconPanel::Render(wxDC& dc) {
    const wxColour background = backgroundOf(GetParent());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(GetClientRect());
    if (!m_icon.IsOk()) {
        return;
    }
    // Composite over the dialog's colour ourselves, giving an opaque picture
    // that looks the same on every back end.
    wxImage image = m_icon.ConvertToImage();
    if (image.HasAlpha()) {
        const unsigned char* alpha = image.GetAlpha();
        unsigned char* rgb = image.GetData();
        const int pixels = image.GetWidth() * image.GetHeight();
        // Alpha holds one byte per pixel and the colour data three, hence the index 3 * i + c. A
        // channel of 200 with alpha 128 over a background of 100 gives (200 * 128 + 100 * 127) /
        // 255 = 150.
        const unsigned char bg[3] = {background.Red(), background.Green(), background.Blue()};
        for (int i = 0; i < pixels; ++i) {
            for (int c = 0; c < 3; ++c) {
                rgb[3 * i + c] =
                    static_cast<unsigned char>((rgb[3 * i + c] * alpha[i] + bg[c] * (255 - alpha[i])) / 255);
            }
        }
        // The background is already mixed in; keeping the alpha would blend the picture a second
        // time.
        image.ClearAlpha();
    }
    dc.DrawBitmap(wxBitmap(image), FromDIP(6), 0);
}

// ---- dialog ----

wxMessageDialogEx::wxMessageDialogEx(const wxString& message, const wxString& caption, long style,
                                     wxWindow* parent)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION, wxDialogNameStr),
      m_message(message) {
    // Has to run before BuildLayout, which reads the mode, the labels and the scaled picture set
    // here.
    SetupButtons(style);
    BuildLayout(style);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        PaintBackground(dc, GetClientRect());
    });
    Bind(wxEVT_BUTTON, &wxMessageDialogEx::OnButton, this);
    // The char hook reaches the dialog before the focused button handles the key, so Escape works
    // wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, &wxMessageDialogEx::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &wxMessageDialogEx::OnClose, this);
}

// Translates style bits into mode bits, which have different values: OK with Cancel is style 4 +
// 16 = 20 and becomes mode 1 + 4 = 5.
void wxMessageDialogEx::SetupButtons(long style) {
    m_noDefault = (style & kStyleNoDefault) != 0;
    if (style & kStyleOk) {
        m_labels[0] = tr("dlg.btn_ok");
        m_mode = MODE_OK;
    } else if (style & (kStyleYes | kStyleNo)) {
        m_labels[0] = tr("dlg.btn_yes");
        m_labels[1] = tr("dlg.btn_no");
        m_mode = MODE_YES_NO;
    }
    if (style & kStyleCancel) {
        m_labels[2] = tr("dlg.btn_cancel");
        m_mode |= MODE_CANCEL;
    }

    wxImage image = messageIconImage(iconForStyle(style));
    // Turns a mask into alpha before scaling, so the edges can be smoothed and Render has only
    // alpha to composite.
    if (image.HasMask()) {
        image.InitAlpha();
    }
    const int side = FromDIP(64);
    m_icon = wxBitmap(image.Scale(side, side, wxIMAGE_QUALITY_BICUBIC));
}

void wxMessageDialogEx::BuildLayout(long style) {
    const int m = FromDIP(10);
    const int g = FromDIP(6);
    const int s = FromDIP(20);

    m_iconPanel = new IconPanel(this, m_icon);
    m_iconPanel->SetBackgroundColour(GetBackgroundColour());
    m_iconPanel->SetMinSize(m_icon.IsOk() ? wxSize(m_icon.GetWidth() + 2 * g, m_icon.GetHeight() + m)
                                          : wxSize(0, 0));
    m_text = new wxStaticText(this, wxID_ANY, m_message, wxDefaultPosition, wxDefaultSize, 0, "staticText");

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_iconPanel, 0, wxTOP | wxLEFT | wxRIGHT, m);
    top->Add(m_text, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxLEFT, m);
    top->AddSpacer(s);

    const Theme& theme = footerTheme();
    const int ids[3] = {ID_FIRST_BUTTON, ID_SECOND_BUTTON, ID_THIRD_BUTTON};
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    int count = 0;
    // Cancel keeps slot 2 even when there is no No button: OK with Cancel fills slots 0 and 2, and
    // count is 2. Code that walks m_buttons must therefore skip null entries.
    for (int i = 0; i < 3; ++i) {
        const bool exists =
            i == 0 || (i == 1 && (m_mode & MODE_YES_NO)) || (i == 2 && (m_mode & MODE_CANCEL));
        if (!exists) {
            continue;
        }
        m_buttons[i] = new wxGradientButton(this, ids[i], m_labels[i], theme);
        if (count > 0) {
            buttons->AddSpacer(g);
        }
        buttons->Add(m_buttons[i]);
        ++count;
    }

    auto* stack = new wxBoxSizer(wxVERTICAL);
    stack->Add(top, 1, wxEXPAND | wxBOTTOM, m);
    // A sizer item has one border width, so the g at the sides of the button
    // row sits on an inner item and the m above and below on the outer one.
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(buttons, 0, wxLEFT | wxRIGHT, g);
    stack->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, m);
    SetSizer(stack);

    const int iconWidth = m_iconPanel->GetMinSize().x;
    const int iconHeight = m_iconPanel->GetMinSize().y;
    const wxSize firstBest = m_buttons[0]->GetBestSize();
    const int textWidth = m_text->GetBestSize().x;
    // The margins are left and right of the picture and left of the text, plus the spacer s. At 96
    // DPI a 64-pixel picture makes a 76-pixel panel, so a 200-pixel text needs 200 + 30 + 76 + 20
    // = 326.
    const int wide = textWidth + 3 * m + iconWidth + s;
    const int row = 2 * m + count * firstBest.x + (count - 1) * g;
    int width = std::max(wide, row);

    const int displayIndex = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetGeometry();
    // The dialog takes at most three fifths of its display's width: 1152 on a 1920-pixel screen,
    // which leaves 1152 - 30 - 76 - 20 = 1026 for the text.
    const int limit = screen.width * 3 / 5;
    if (width > limit) {
        m_text->Wrap(limit - 3 * m - iconWidth - s);
        width = limit;
    }
    // The text is measured again because Wrap may have added lines. The four margins lie above and
    // below the upper part and above and below the button row.
    const int height = std::max(iconHeight, m_text->GetBestSize().y) + firstBest.y + 4 * m;
    SetClientSize(width, height);
    Layout();

    if (style & kStyleCentre) {
        CentreOnScreen();
    }
    for (wxGradientButton* b : m_buttons) {
        if (b) {
            b->SetBackgroundPainter([this](wxDC& dc, const wxRect& rect) { PaintBackground(dc, rect); });
        }
    }
    GetFocusButton()->SetFocus();
}

wxGradientButton* wxMessageDialogEx::GetButton(int index) const {
    return index >= 0 && index < 3 ? m_buttons[index] : nullptr;
}

// In Yes/No mode the slots answer 2, 8 and 16; otherwise slot 0 answers 4 and the others 16.
int wxMessageDialogEx::GetAnswer(int index) const {
    const bool yesNo = (m_mode & MODE_YES_NO) != 0;
    switch (index) {
    case 0:
        return yesNo ? kAnswerYes : kAnswerOk;
    case 1:
        return yesNo ? kAnswerNo : kAnswerCancel;
    default:
        return kAnswerCancel;
    }
}

wxGradientButton* wxMessageDialogEx::GetFocusButton() const {
    if (m_noDefault && (m_mode & MODE_YES_NO) && m_buttons[1]) {
        return m_buttons[1];
    }
    return m_buttons[0];
}

// The button, the 10 DIP margins above and below it, and the 4 DIP strip on top: a 30-pixel button
// gives 54 at 96 DPI.
int wxMessageDialogEx::GetFooterHeight() const {
    return m_buttons[0] ? m_buttons[0]->GetSize().y + 2 * FromDIP(10) + FromDIP(4) : 0;
}

void wxMessageDialogEx::PaintBackground(wxDC& dc, const wxRect& rect) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(backgroundOf(this)));
    dc.DrawRectangle(rect);
    if (!m_buttons[0]) {
        return;
    }
    const Theme& theme = footerTheme();
    const wxColour face = theme.faceColour();
    const wxColour light = theme.lightColour();
    const wxColour shadow = theme.shadowColour();
    const wxSize client = GetClientSize();
    const int bandHeight = GetFooterHeight();
    // The band is placed from the client size and not from `rect`, so its gradients line up
    // whichever part is being painted. The dc must therefore use the dialog's client coordinates.
    const wxRect band(0, client.y - bandHeight, client.x, bandHeight);
    dc.GradientFillLinear(band, mix(face, light, 0.15), light, wxSOUTH);
    dc.GradientFillLinear(wxRect(band.x, band.y, band.width, FromDIP(4)), shadow, mix(shadow, light, 0.6),
                          wxEAST);
}

void wxMessageDialogEx::SetYesNoLabels(const wxString& yes, const wxString& no) {
    // This mode bit guarantees that buttons 0 and 1 exist, so they are used below without a null
    // check.
    if (!(m_mode & MODE_YES_NO)) {
        return;
    }
    m_labels[0] = yes;
    m_labels[1] = no;
    m_buttons[0]->SetLabel(yes);
    m_buttons[1]->SetLabel(no);
    for (int i = 0; i < 2; ++i) {
        // The cached best size belongs to the old label; it must be dropped before the new minimum
        // is taken.
        m_buttons[i]->InvalidateBestSize();
        m_buttons[i]->SetMinSize(m_buttons[i]->GetBestSize());
    }
    const wxSize fitting = GetSizer()->ComputeFittingClientSize(this);
    const wxSize now = GetClientSize();
    // Each dimension only grows: a 300-pixel dialog that needs 340 becomes 340, while shorter
    // labels leave it at 300.
    SetClientSize(std::max(now.x, fitting.x), std::max(now.y, fitting.y));
    Layout();
    CentreOnScreen();
}

int wxMessageDialogEx::ShowModal() {
    // GTK moves the focus to the first child when the dialog appears; put it
    // on the chosen button once the dialog is up.
    CallAfter([this] { GetFocusButton()->SetFocus(); });
    return wxDialog::ShowModal();
}

void wxMessageDialogEx::OnButton(wxCommandEvent& event) {
    for (int i = 0; i < 3; ++i) {
        if (m_buttons[i] && event.GetEventObject() == m_buttons[i]) {
            Finish(GetAnswer(i));
            return;
        }
    }
    event.Skip();
}

// EndModal is valid only while a modal loop runs. A dialog shown modelessly stores the answer and
// hides; it is not destroyed here.
void wxMessageDialogEx::Finish(int answer) {
    if (IsModal()) {
        EndModal(answer);
    } else {
        SetReturnCode(answer);
        Hide();
    }
}

// Picks the least committing answer on offer: Cancel, else No, else OK. Yes with No gives 8, and
// adding Cancel gives 16.
int wxMessageDialogEx::EscapeAnswer() const {
    if (m_mode & MODE_CANCEL) {
        return kAnswerCancel;
    }
    return (m_mode & MODE_YES_NO) ? kAnswerNo : kAnswerOk;
}

void wxMessageDialogEx::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(EscapeAnswer());
        return;
    }
    // Other keys must go on to the focused control, or Tab and Enter would stop working.
    event.Skip();
}

// The event is not skipped, so the toolkit's own close handling does not run as well.
void wxMessageDialogEx::OnClose(wxCloseEvent&) {
    Finish(EscapeAnswer());
}

int wxMessageBoxEx(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    wxMessageDialogEx dialog(message, caption, style, parent);
    return dialog.ShowModal();
}
