/*
 * Turns a window's frame and column widths into settings text and back, and fits a saved frame
 * onto the screens present. The readers clear the old state first and then accept only what passes
 * their checks: a frame is taken whole or not at all, widths entry by entry. placeOn works on a
 * copy, so the frame stays as it was saved.
 */
#include "app/WindowLayout.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

constexpr int kMaxColumnWidth = 10000;
// A saved frame shows again only where at least this much of it lies on a screen.
constexpr int kEnoughToGrab = 64;

// The whole text must be one number in int's range; "12px", " 5" and "+5" fail. `value` may have
// been written even so ("12px" leaves 12), so use it only after true.
bool readInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && !text.empty();
}

// Empty parts are kept: "" gives one, and "1,2,3,4," gives five, which readFrame refuses because
// the fifth is not "max".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// The percent sign is escaped as well, so a key that already holds "%3D" comes back unchanged.
// "a=b" becomes "a%3Db".
std::string escapeKey(const std::string& key) {
    std::string out;
    for (const char c : key) {
        if (c == '%') {
            out += "%25";
        } else if (c == '=') {
            out += "%3D";
        } else if (c == ';') {
            out += "%3B";
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapeKey(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // At a trailing "%" this is an empty string, not an error, and the text is refused below.
        const std::string code = text.substr(i + 1, 2);
        if (code == "25") {
            out += '%';
        } else if (code == "3D") {
            out += '=';
        } else if (code == "3B") {
            out += ';';
        } else {
            return std::nullopt;
        }
        i += 2;
    }
    return out;
}

std::int64_t overlap(const WindowLayout::Rect& a, const WindowLayout::Rect& b) {
    // Widened before adding: a settings file may hold any int.
    const std::int64_t w =
        std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) - std::max(a.x, b.x);
    const std::int64_t h =
        std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) - std::max(a.y, b.y);
    // Both sides are tested because two negative ones, from rectangles apart in both directions,
    // would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

std::string serviceColumnKey(const std::string& serviceName) {
    return "service:" + serviceName;
}

std::string WindowLayout::frameText() const {
    if (!frame) {
        return {};
    }
    std::string text = std::to_string(frame->x) + "," + std::to_string(frame->y) + "," +
                       std::to_string(frame->width) + "," + std::to_string(frame->height);
    return maximized ? text + ",max" : text;
}

void WindowLayout::readFrame(const std::string& text) {
    frame.reset();
    maximized = false;
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == "max")) {
        return;
    }
    Rect r;
    if (!readInt(parts[0], r.x) || !readInt(parts[1], r.y) || !readInt(parts[2], r.width) ||
        !readInt(parts[3], r.height) || r.width <= 0 || r.height <= 0) {
        return;
    }
    frame = r;
    maximized = parts.size() == 5;
}

std::string WindowLayout::widthsText() const {
    std::string text;
    for (const auto& [key, width] : columnWidths) {
        if (!text.empty()) {
            text += ';';
        }
        text += escapeKey(key) + "=" + std::to_string(width);
    }
    return text;
}

void WindowLayout::readWidths(const std::string& text) {
    columnWidths.clear();
    if (text.empty()) {
        return;
    }
    for (const std::string& entry : split(text, ';')) {
        // escapeKey leaves no bare "=" in a key, so the one found is the separator.
        const std::size_t equals = entry.rfind('=');
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        const std::optional<std::string> key = unescapeKey(entry.substr(0, equals));
        int width = 0;
        // A bad entry is passed over and the others still count; of two entries with the same key
        // the later wins.
        if (key && readInt(entry.substr(equals + 1), width) && width >= 1 && width <= kMaxColumnWidth) {
            columnWidths[*key] = width;
        }
    }
}

std::optional<WindowLayout::Rect> WindowLayout::placeOn(const std::vector<Rect>& areas, int minWidth,
                                                        int minHeight) const {
    if (!frame) {
        return std::nullopt;
    }
    const Rect* best = nullptr;
    std::int64_t bestOverlap = 0;
    for (const Rect& area : areas) {
        const std::int64_t o = overlap(*frame, area);
        // Strictly greater, so the first of equally covered areas is kept and one without overlap
        // is never chosen.
        if (o > bestOverlap) {
            bestOverlap = o;
            best = &area;
        }
    }
    // The limit is an area, 64 * 64 = 4096, not a length per side: a visible strip of 16 by 300 is
    // enough.
    if (best == nullptr || bestOverlap < static_cast<std::int64_t>(kEnoughToGrab) * kEnoughToGrab) {
        return std::nullopt;
    }
    Rect r = *frame;
    // The area's size caps the minimum too: a saved width of 300 with a minimum of 400 becomes 400
    // on an area 1920 wide, but 320 on one 320 wide.
    r.width = std::min(std::max(r.width, std::min(minWidth, best->width)), best->width);
    r.height = std::min(std::max(r.height, std::min(minHeight, best->height)), best->height);
    // Needs the size fitted first, or the upper bound could fall below the lower, which std::clamp
    // does not allow. On an area from 0 to 1920, a frame 800 wide at 1800 moves to 1120.
    r.x = std::clamp(r.x, best->x, best->x + best->width - r.width);
    r.y = std::clamp(r.y, best->y, best->y + best->height - r.height);
    return r;
}
