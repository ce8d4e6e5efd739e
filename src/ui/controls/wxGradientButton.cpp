#include "ui/controls/wxGradientButton.h"

#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxAntialiasedPaintDC.h"
#include "ui/themes/Theme.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>

namespace {

const wxColour kWhite(255, 255, 255);
const wxColour kBlack(0, 0, 0);

// Replaces the alpha of the colour and ignores the one it had.
wxColour withAlpha(const wxColour& c, int alpha) {
    return wxColour(c.Red(), c.Green(), c.Blue(), alpha);
}

wxGradientButtonStyle makeStyle(const wxColour& top, const wxColour& bottom, const wxColour& border,
                                int glossAlpha, const wxColour& text, int borderWidth) {
    wxGradientButtonStyle s;
    s.top = top;
    s.bottom = bottom;
    s.border = border;
    s.gloss = withAlpha(kWhite, glossAlpha);
    s.text = text;
    s.borderWidth = borderWidth;
    // The same for every state, so all themed buttons have two gloss lines and a vertical
    // gradient.
    s.glossLines = 2;
    s.direction = 0;
    return s;
}

} // namespace

std::array<wxGradientButtonStyle, wxGradientButton::STATE_COUNT> gradientButtonStyles(const Theme& theme) {
    const wxColour face = theme.faceColour();
    const wxColour light = theme.lightColour();
    const wxColour shadow = theme.shadowColour();
    const wxColour text = theme.textColour();
    const wxColour selection = theme.selectionColour();

    // Indexed by State. A new state needs an entry here too, otherwise it is drawn with
    // default-constructed, invalid colours.
    std::array<wxGradientButtonStyle, wxGradientButton::STATE_COUNT> styles;
    styles[wxGradientButton::STATE_NORMAL] =
        makeStyle(mix(light, kWhite, 0.8), mix(face, shadow, 0.3), shadow, 80, text, 1);
    styles[wxGradientButton::STATE_HOVER] = makeStyle(mix(light, kWhite, 0.2), face, selection, 120, text, 1);
    styles[wxGradientButton::STATE_PRESSED] = makeStyle(face, light, mix(shadow, kBlack, 0.2), 40, text, 2);
    styles[wxGradientButton::STATE_DISABLED] =
        makeStyle(mix(light, kWhite, 0.5), face, mix(shadow, face, 0.5), 20, theme.disabledTextColour(), 1);
    styles[wxGradientButton::STATE_FOCUSED_HOVER] = makeStyle(light, face, selection, 100, text, 2);
    return styles;
}

wxGradientButton::wxGradientButton(wxWindow* parent, wxWindowID id, const wxString& label, const Theme& theme,
                                   const wxPoint& pos, const wxSize& size, long style)
    : m_label(label) {
    // The background style must be set before the native window exists.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS, wxPanelNameStr);
    ApplyTheme(theme);
    SetMinSize(ComputeMinSize());
    // A screen reader hears a button with its label, not an unnamed panel.
    wxAccessibleDescription::Describe(this, m_label, wxAccessibleDescription::Role::PushButton);

    Bind(wxEVT_PAINT, &wxGradientButton::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_ENTER_WINDOW, &wxGradientButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &wxGradientButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &wxGradientButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &wxGradientButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxGradientButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &wxGradientButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &wxGradientButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &wxGradientButton::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &wxGradientButton::OnKillFocus, this);
}

void wxGradientButton::ApplyTheme(const Theme& theme) {
    // No repaint here, as the constructor also calls this; SetTheme adds the Refresh.
    m_styles = gradientButtonStyles(theme);
}

void wxGradientButton::SetTheme(const Theme& theme) {
    ApplyTheme(theme);
    Refresh();
}

void wxGradientButton::SetLabel(const wxString& label) {
    m_label = label;
    wxAccessibleDescription::Describe(this, m_label, wxAccessibleDescription::Role::PushButton);
    // A longer label must not be clipped at the next layout.
    SetMinSize(ComputeMinSize());
    InvalidateBestSize();
    Refresh();
}

wxString wxGradientButton::GetLabel() const {
    return m_label;
}

void wxGradientButton::SetBackgroundPainter(BackgroundPainter painter) {
    // An empty painter brings back the plain colour fill.
    m_backgroundPainter = std::move(painter);
    Refresh();
}

bool wxGradientButton::Enable(bool enable) {
    const bool changed = wxWindow::Enable(enable);
    Refresh();
    // Paints at once, so the new look shows even if the caller then keeps the event loop busy.
    Update();
    return changed;
}

wxSize wxGradientButton::ComputeMinSize() const {
    const wxSize text = GetTextExtent(m_label);
    // At 96 DPI a 40 by 16 text gives max(70, 90) = 90 by 28, and a text 100 wide gives 130.
    return wxSize(std::max(text.x + 2 * FromDIP(15), FromDIP(90)), text.y + 2 * FromDIP(6));
}

wxSize wxGradientButton::DoGetBestSize() const {
    return ComputeMinSize();
}

wxGradientButton::State wxGradientButton::GetCurrentState() const {
    // The order of the tests sets the priority: disabled beats pressed, and pressed beats hover.
    // Focus without hover keeps the normal style and shows only as the dotted rectangle.
    if (!IsEnabled()) {
        return STATE_DISABLED;
    }
    if (m_pressed) {
        return STATE_PRESSED;
    }
    if (m_hasFocus && m_hovered) {
        return STATE_FOCUSED_HOVER;
    }
    return m_hovered ? STATE_HOVER : STATE_NORMAL;
}

const wxGradientButtonStyle& wxGradientButton::GetStateStyle(State state) const {
    // The checked access throws std::out_of_range for STATE_COUNT.
    return m_styles.at(state);
}

// ---- painting ----

void wxGradientButton::OnPaint(wxPaintEvent&) {
    wxAntialiasedPaintDC dc(this);
    Render(dc.GetDC());
}

void wxGradientButton::PaintBackground(wxDC& dc) {
    wxWindow* parent = GetParent();
    if (m_backgroundPainter && parent) {
        const wxPoint origin = dc.GetDeviceOrigin();
        const wxPoint pos = GetPosition();
        // Shifts the origin so that the painter can use parent coordinates. For a button at (30,
        // 12) and an origin of (0, 0) it becomes (-30, -12), which puts the parent's point (30,
        // 12) on the button's top left corner.
        dc.SetDeviceOrigin(origin.x - pos.x, origin.y - pos.y);
        m_backgroundPainter(dc, parent->GetClientRect());
        // The layers drawn next use client coordinates and need the old origin back.
        dc.SetDeviceOrigin(origin.x, origin.y);
        return;
    }
    const wxWindow* source = parent ? parent : this;
    const wxColour colour =
        source->UseBackgroundColour() ? source->GetBackgroundColour() : systemColour(wxSYS_COLOUR_BTNFACE);
    // Fill rather than Clear(): Clear() ignores the device origin, and the
    // button is also rendered into shared bitmaps.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(GetClientRect());
}

void wxGradientButton::Render(wxDC& dc) {
    // Must come first: the rounded body and the inset border leave the corners and the outer rim
    // uncovered.
    PaintBackground(dc);
    const wxGradientButtonStyle& style = m_styles[GetCurrentState()];
    if (dc.GetGraphicsContext()) {
        RenderWithGraphicsContext(dc, style);
    } else {
        RenderPlain(dc, style);
    }
    DrawLabelAndFocus(dc, style);
}

void wxGradientButton::RenderWithGraphicsContext(wxDC& dc, const wxGradientButtonStyle& style) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    const wxRect client = GetClientRect();
    const int n = style.glossLines;

    const wxRect r = client.Deflate(style.borderWidth, style.borderWidth);
    for (int i = 0; i < n; ++i) {
        // Fades line by line: a gloss alpha of 80 with two lines gives 80, then 40.
        const int alpha = static_cast<int>(style.gloss.Alpha() * (1.0 - static_cast<double>(i) / n));
        gc->SetPen(wxPen(withAlpha(style.gloss, alpha), 1));
        // The half-pixel offset centres a one-pixel line on a pixel row, so antialiasing does not
        // smear it over two. Each line is also one pixel shorter at both ends than the one above.
        gc->StrokeLine(r.x + i + 0.5, r.y + i + 0.5, r.x + r.width - 1 - i - 0.5, r.y + i + 0.5);
    }

    wxRect f = client.Deflate(style.borderWidth + n, style.borderWidth + n);
    f.height += 1;
    // The body lies further in than the border, so its corners are tighter: 6 - 2 - 1 = 3 with a
    // border of 1, and 2 with a border of 2. The clamp covers styles whose insets exceed the
    // corner radius.
    const double radius = std::max(0, kCornerRadius - n - style.borderWidth);
    const bool vertical = style.direction == 0;
    const wxGraphicsBrush fill = gc->CreateLinearGradientBrush(
        f.x, f.y, vertical ? f.x : f.x + f.width, vertical ? f.y + f.height : f.y, style.top, style.bottom);
    wxGraphicsPath body = gc->CreatePath();
    if (radius > 0) {
        body.AddRoundedRectangle(f.x, f.y, f.width, f.height, radius);
    } else {
        body.AddRectangle(f.x, f.y, f.width, f.height);
    }
    gc->SetBrush(fill);
    gc->FillPath(body, wxODDEVEN_RULE);

    if (style.borderWidth > 0) {
        // A stroke is centred on its path, so the inset keeps the outer half of the border inside
        // the client area.
        const wxRect b = client.Deflate(style.borderWidth, style.borderWidth);
        wxGraphicsPath outline = gc->CreatePath();
        outline.AddRoundedRectangle(b.x, b.y, b.width, b.height, kCornerRadius);
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->SetPen(wxPen(style.border, style.borderWidth, wxPENSTYLE_SOLID));
        gc->StrokePath(outline);
    }
}

// Fallback for a DC without a graphics context: the same insets, but with square corners.
void wxGradientButton::RenderPlain(wxDC& dc, const wxGradientButtonStyle& style) {
    const wxRect client = GetClientRect();
    const int n = style.glossLines;
    for (int i = 0; i < n; ++i) {
        // Yields alphas of 76 and 38 for two lines; the style's own gloss colour is not used on
        // this path.
        const int alpha = static_cast<int>((1.0 - static_cast<double>(i) / n) * 76.5);
        dc.SetPen(wxPen(withAlpha(kWhite, alpha), 1));
        dc.DrawLine(client.x + i, client.y + i, client.x + client.width - i - 1, client.y + i);
    }
    wxRect f = client.Deflate(style.borderWidth + n, style.borderWidth + n);
    f.height += 1;
    dc.GradientFillLinear(f, style.top, style.bottom, style.direction == 0 ? wxSOUTH : wxEAST);
    if (style.borderWidth > 0) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(style.border, style.borderWidth, wxPENSTYLE_SOLID));
        dc.DrawRectangle(client.Deflate(style.borderWidth, style.borderWidth));
    }
}

void wxGradientButton::DrawLabelAndFocus(wxDC& dc, const wxGradientButtonStyle& style) {
    const wxSize size = GetClientSize();
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(m_label);
    // Integer brightness from 0 to 255. Black text gives 0 and gets a light shadow; white gives
    // 255 and gets a dark one.
    const int luma = (299 * style.text.Red() + 587 * style.text.Green() + 114 * style.text.Blue()) / 1000;
    const wxColour textShadow = luma < 128 ? wxColour(255, 255, 255, 128) : wxColour(0, 0, 0, 100);
    // Negative when the text is wider than the button, which then cuts it off on both sides.
    int x = (size.x - text.x) / 2;
    int y = (size.y - text.y) / 2;
    // Moves the label and its shadow by one pixel to suggest the button going down.
    if (m_pressed) {
        ++x;
        ++y;
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(textShadow);
    // Drawn before the text, so the text covers the shadow where they overlap.
    dc.DrawText(m_label, x, y + 2);
    dc.SetTextForeground(style.text);
    dc.DrawText(m_label, x, y);

    if (m_hasFocus && !m_pressed) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(kBlack, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(wxRect(GetClientRect()).Deflate(4));
    }
}

// ---- input ----

void wxGradientButton::EmitClick() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    // Runs the handlers synchronously, and command events also travel up to the parents. Both
    // callers make this their last step, so no member is touched after a handler has run.
    GetEventHandler()->ProcessEvent(event);
}

void wxGradientButton::OnEnter(wxMouseEvent&) {
    if (!IsEnabled()) {
        return;
    }
    m_hovered = true;
    Refresh();
}

void wxGradientButton::OnLeave(wxMouseEvent&) {
    if (!IsEnabled()) {
        return;
    }
    m_hovered = false;
    // Leaving also cancels the press, so a later release raises no click.
    m_pressed = false;
    Refresh();
}

void wxGradientButton::OnLeftDown(wxMouseEvent& event) {
    if (!IsEnabled()) {
        return;
    }
    m_pressed = true;
    SetFocus();
    // Captures have to be balanced, so one already held is not taken again. With the capture, a
    // release outside the button is still delivered here.
    if (!HasCapture()) {
        CaptureMouse();
    }
    Refresh();
    event.Skip();
}

void wxGradientButton::OnLeftUp(wxMouseEvent& event) {
    if (!IsEnabled()) {
        return;
    }
    // Saved before the reset, because the click is decided after the capture is gone and the
    // button is no longer drawn as pressed.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (HasCapture()) {
        ReleaseMouse();
    }
    Refresh();
    // Needs both a press that is still live and a release inside; dragging off the button abandons
    // the click.
    if (wasPressed && GetClientRect().Contains(event.GetPosition())) {
        EmitClick();
    }
}

void wxGradientButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The toolkit took the mouse away (another window grabbed it): the press is over.
    m_pressed = false;
    Refresh();
}

namespace {
bool isActivationKey(int code) {
    // Return on the numeric keypad has a key code of its own and does not activate the button.
    return code == WXK_SPACE || code == WXK_RETURN;
}
} // namespace

void wxGradientButton::OnKeyDown(wxKeyEvent& event) {
    if (!IsEnabled() || !isActivationKey(event.GetKeyCode())) {
        event.Skip();
        return;
    }
    // Auto-repeat only sets the flag again, so holding the key gives one click, on release.
    m_pressed = true;
    Refresh();
}

void wxGradientButton::OnKeyUp(wxKeyEvent& event) {
    if (!IsEnabled() || !isActivationKey(event.GetKeyCode())) {
        event.Skip();
        return;
    }
    // Ignores a release whose press went elsewhere, for example when the focus arrived while the
    // key was down.
    if (m_pressed) {
        m_pressed = false;
        Refresh();
        EmitClick();
    }
}

void wxGradientButton::OnSetFocus(wxFocusEvent& event) {
    // Kept as a flag so that state selection and painting need not query the toolkit's focus.
    m_hasFocus = true;
    Refresh();
    event.Skip();
}

void wxGradientButton::OnKillFocus(wxFocusEvent& event) {
    m_hasFocus = false;
    Refresh();
    // Skipping lets the toolkit do its own focus handling as well.
    event.Skip();
}
