#pragma once

#include <wx/colour.h>
#include <wx/settings.h>

// A palette of fourteen colours from which the custom controls and the windows
// take their colours. Colours are computed only by reloadColours (from the
// constructor of each subclass and again when the system colours change);
// every getter returns a copy of a stored, opaque colour.
class Theme {
public:
    virtual ~Theme();

    // Recomputes and stores all colours of the theme.
    virtual void reloadColours() = 0;

    virtual wxColour faceColour() const;
    virtual wxColour lightColour() const;
    virtual wxColour shadowColour() const;
    virtual wxColour textColour() const;
    virtual wxColour disabledTextColour() const;
    virtual wxColour selectionColour() const;
    virtual wxColour rowColour() const;
    virtual wxColour altRowColour() const;
    virtual wxColour rowSelectionColour() const;
    virtual wxColour rowHoverColour() const;
    virtual wxColour groupHeaderColour() const;
    virtual wxColour groupHeaderTextColour() const;
    virtual wxColour bannerColour() const;
    virtual wxColour bannerTextColour() const;

    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

protected:
    Theme() = default;

    // The fixed palettes share one shape: everything but the face, light,
    // shadow, group header and banner colours follows from the colour rules.
    void applyPastelPalette(const wxColour& face, const wxColour& light, const wxColour& shadow,
                            const wxColour& groupHeader, const wxColour& banner, const wxColour& bannerText);

    wxColour face_;
    wxColour light_;
    wxColour shadow_;
    wxColour text_;
    wxColour disabledText_;
    wxColour selection_;
    wxColour row_;
    wxColour altRow_;
    wxColour rowSelection_;
    wxColour rowHover_;
    wxColour groupHeader_;
    wxColour groupHeaderText_;
    wxColour banner_;
    wxColour bannerText_;
};

// Colour rules shared by the themes, the controls and the windows. Every
// result channel is truncated toward zero; every result is opaque.

// (0.299 red + 0.587 green + 0.114 blue) / 255.
double luminance(const wxColour& c);
// Strictly brighter than luminance 0.5.
bool isLight(const wxColour& c);
// a * (1 - t) + b * t per channel.
wxColour mix(const wxColour& a, const wxColour& b, double t);
// Black on light colours, (240, 240, 240) on the others.
wxColour contrastText(const wxColour& c);
// Text colour pulled 45 % toward the background.
wxColour mutedText(const wxColour& c);
// 15 % toward black on light colours, 15 % toward white on dark ones.
wxColour hoverShade(const wxColour& c);

// The system colour `index` as an opaque colour.
wxColour systemColour(wxSystemColour index);

// The theme published by the live ThemeManager, or nullptr when none is.
Theme* currentTheme();
// Publishes `theme` (nullptr clears it); the ThemeManager does this.
void setCurrentTheme(Theme* theme);
