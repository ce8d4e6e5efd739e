#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// How the user left the main window, kept in the settings file so it survives a restart: the
// frame's place and size, whether it was maximised, the host list's column widths (by a column's
// key: "host", "address", "uptime", "description" or "service:" and the service's name, since the
// service columns come and go), the sorted column and direction, and the filter. It knows nothing
// of the display: the window fills it when it closes and reads it when it opens.
struct WindowLayout {
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect&) const = default;
    };

    std::optional<Rect> frame;
    bool maximized = false;
    std::map<std::string, int> columnWidths;
    std::string sortColumn; // a column's key; empty: registry order
    int sortDirection = 0;  // 0 none, 1 ascending, 2 descending
    std::string filter;     // UTF-8, as typed
    bool onlyProblems = false;

    bool operator==(const WindowLayout&) const = default;

    // "x,y,width,height" and ",max" when maximised; empty without a frame.
    std::string frameText() const;
    // Reads frameText's form; a text that is not four whole numbers (and a positive size) leaves
    // no frame.
    void readFrame(const std::string& text);
    // "key=width;key=width", with '%', '=' and ';' in a key written as %25, %3D and %3B.
    std::string widthsText() const;
    // Reads widthsText's form; an entry that cannot be read, or a width below 1 or above 10,000,
    // is left out.
    void readWidths(const std::string& text);

    // Where the frame goes on screens whose usable areas are `areas`: the saved rectangle, made
    // smaller where it does not fit the area it lies on most, and moved inside it; nothing (the
    // window is then centred as at a first start) without a saved frame or when no area holds
    // enough of it (a screen taken away) to be found again.
    std::optional<Rect> placeOn(const std::vector<Rect>& areas, int minWidth, int minHeight) const;
};

// The column key of a service column.
std::string serviceColumnKey(const std::string& serviceName);
