/*
 * Builds the whole palette from the desktop's current button, window and highlight colours,
 * blending them for rows, headers and the banner.
 */
#include "ui/themes/SystemTheme.h"

SystemTheme::SystemTheme() {
    reloadColours();
}

SystemTheme::~SystemTheme() = default;

void SystemTheme::reloadColours() {
    face_ = systemColour(wxSYS_COLOUR_BTNFACE);
    light_ = systemColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    shadow_ = systemColour(wxSYS_COLOUR_BTNSHADOW);
    text_ = systemColour(wxSYS_COLOUR_BTNTEXT);
    disabledText_ = systemColour(wxSYS_COLOUR_GRAYTEXT);
    selection_ = systemColour(wxSYS_COLOUR_HIGHLIGHT);
    // The order matters from here on: row_ needs shadow_ and face_, and the hover and group header
    // colours need row_.
    row_ = mix(shadow_, face_, 0.7);
    altRow_ = mix(systemColour(wxSYS_COLOUR_WINDOW), face_, 0.3);
    rowSelection_ = selection_;
    rowHover_ = hoverShade(row_);
    groupHeader_ = mix(row_, shadow_, 0.45);
    groupHeaderText_ = contrastText(groupHeader_);
    banner_ = mix(face_, selection_, 0.22);
    bannerText_ = text_;
}
