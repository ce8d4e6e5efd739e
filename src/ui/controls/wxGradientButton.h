#pragma once

#include <wx/window.h>

#include <array>
#include <functional>

class Theme;
class wxDC;

// Colours and geometry of one visual state of a wxGradientButton.
struct wxGradientButtonStyle {
    wxColour top;
    wxColour bottom;
    wxColour border;
    wxColour gloss; // white with an alpha
    wxColour text;
    int borderWidth = 1;
    int glossLines = 2;
    int direction = 0; // 0 vertical gradient, otherwise horizontal
};

// A push button drawn by the program: a rounded rectangle with a gradient, a
// thin gloss along its top, a border and a centred label with a soft shadow.
// Its colours come from a Theme and follow the mouse, the focus and the enabled
// state. It raises wxEVT_BUTTON like a native button.
class wxGradientButton : public wxWindow {
public:
    enum State { STATE_NORMAL, STATE_HOVER, STATE_PRESSED, STATE_DISABLED, STATE_FOCUSED_HOVER, STATE_COUNT };

    // Paints the area behind the button, in the parent's coordinates.
    using BackgroundPainter = std::function<void(wxDC& dc, const wxRect& parentClientRect)>;

    static constexpr int kCornerRadius = 6;

    wxGradientButton(wxWindow* parent, wxWindowID id, const wxString& label, const Theme& theme,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = 0);

    void SetTheme(const Theme& theme);
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override;
    void SetBackgroundPainter(BackgroundPainter painter);
    bool Enable(bool enable = true) override;

    // The style the button is drawn with now.
    State GetCurrentState() const;
    const wxGradientButtonStyle& GetStateStyle(State state) const;
    bool IsPressed() const { return m_pressed; }
    bool IsHovered() const { return m_hovered; }
    bool HasFocusFlag() const { return m_hasFocus; }

    // Draws the whole button into `dc` (client coordinates): with the graphics
    // context when the DC has one, otherwise with plain DC operations.
    void Render(wxDC& dc);

    // Minimum (and best) size for `label` in this window's font.
    wxSize ComputeMinSize() const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void ApplyTheme(const Theme& theme);
    void PaintBackground(wxDC& dc);
    void RenderWithGraphicsContext(wxDC& dc, const wxGradientButtonStyle& style);
    void RenderPlain(wxDC& dc, const wxGradientButtonStyle& style);
    void DrawLabelAndFocus(wxDC& dc, const wxGradientButtonStyle& style);
    void EmitClick();

    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    wxString m_label;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_hasFocus = false;
    BackgroundPainter m_backgroundPainter;
    std::array<wxGradientButtonStyle, STATE_COUNT> m_styles;
};

// The state styles of a button drawn with `theme`.
std::array<wxGradientButtonStyle, wxGradientButton::STATE_COUNT> gradientButtonStyles(const Theme& theme);
