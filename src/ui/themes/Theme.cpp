/*
 * Holds the stored palette behind the getters, the colour arithmetic that derives one shade from
 * another, and the pointer to the published theme. A subclass's reloadColours fills the fields,
 * directly or through applyPastelPalette, and the getters then only copy them. Text and hover
 * shades depend on isLight, so they adapt to the background they are given.
 */
#include "ui/themes/Theme.h"

#include <wx/settings.h>

namespace {

// Not owned: whoever publishes a theme must clear this before the theme is destroyed.
Theme* publishedTheme = nullptr;

const wxColour kBlack(0, 0, 0);
const wxColour kWhite(255, 255, 255);
const wxColour kLightText(240, 240, 240);
const wxColour kGroupHeaderText(60, 60, 100);

// `t` must stay within 0 to 1, or the result may not fit a channel. With a = 241, b = 0 and t =
// 0.15 the value 204.85 becomes 204.
unsigned char mixChannel(unsigned char a, unsigned char b, double t) {
    // The conversion truncates toward zero, as the colour rules require.
    return static_cast<unsigned char>(a * (1.0 - t) + b * t);
}

} // namespace

Theme::~Theme() = default;

wxColour Theme::faceColour() const {
    return face_;
}
wxColour Theme::lightColour() const {
    return light_;
}
wxColour Theme::shadowColour() const {
    return shadow_;
}
wxColour Theme::textColour() const {
    return text_;
}
wxColour Theme::disabledTextColour() const {
    return disabledText_;
}
wxColour Theme::selectionColour() const {
    return selection_;
}
wxColour Theme::rowColour() const {
    return row_;
}
wxColour Theme::altRowColour() const {
    return altRow_;
}
wxColour Theme::rowSelectionColour() const {
    return rowSelection_;
}
wxColour Theme::rowHoverColour() const {
    return rowHover_;
}
wxColour Theme::groupHeaderColour() const {
    return groupHeader_;
}
wxColour Theme::groupHeaderTextColour() const {
    return groupHeaderText_;
}
wxColour Theme::bannerColour() const {
    return banner_;
}
wxColour Theme::bannerTextColour() const {
    return bannerText_;
}

void Theme::applyPastelPalette(const wxColour& face, const wxColour& light, const wxColour& shadow,
                               const wxColour& groupHeader, const wxColour& banner,
                               const wxColour& bannerText) {
    face_ = face;
    light_ = light;
    shadow_ = shadow;
    text_ = contrastText(face);
    disabledText_ = mutedText(face);
    // Read anew on each call, so a reload picks up a changed desktop highlight even in a fixed
    // palette.
    selection_ = systemColour(wxSYS_COLOUR_HIGHLIGHT);
    row_ = face;
    altRow_ = light;
    rowSelection_ = selection_;
    // Uses row_, so it must come after row_ is set.
    rowHover_ = hoverShade(row_);
    groupHeader_ = groupHeader;
    groupHeaderText_ = kGroupHeaderText;
    banner_ = banner;
    bannerText_ = bannerText;
}

double luminance(const wxColour& c) {
    return (0.299 * c.Red() + 0.587 * c.Green() + 0.114 * c.Blue()) / 255.0;
}

bool isLight(const wxColour& c) {
    // Exactly 0.5 counts as dark and gets the light text.
    return luminance(c) > 0.5;
}

wxColour mix(const wxColour& a, const wxColour& b, double t) {
    return wxColour(mixChannel(a.Red(), b.Red(), t), mixChannel(a.Green(), b.Green(), t),
                    mixChannel(a.Blue(), b.Blue(), t));
}

wxColour contrastText(const wxColour& c) {
    return isLight(c) ? kBlack : kLightText;
}

wxColour mutedText(const wxColour& c) {
    // On the face (241, 208, 158), luminance about 0.83, the text is black, and 45 % of the face
    // gives (108, 93, 71).
    return mix(contrastText(c), c, 0.45);
}

wxColour hoverShade(const wxColour& c) {
    // Moves away from the nearer extreme, so the hover stays visible on very light and very dark
    // rows alike.
    return isLight(c) ? mix(c, kBlack, 0.15) : mix(c, kWhite, 0.15);
}

wxColour systemColour(wxSystemColour index) {
    const wxColour c = wxSystemSettings::GetColour(index);
    // Some GTK themes report translucent colours; the palette is opaque.
    return wxColour(c.Red(), c.Green(), c.Blue());
}

Theme* currentTheme() {
    return publishedTheme;
}

void setCurrentTheme(Theme* theme) {
    publishedTheme = theme;
}
