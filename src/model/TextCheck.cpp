/*
 * Checks and repairs text byte by byte through one strict UTF-8 decoder. decodeAt() reads a single
 * sequence and reports length 0 for a malformed one; each loop here then decides for itself
 * whether to skip that byte, fail or replace it. isControl() is the single list of refused code
 * points, so checking and display agree on it.
 */
#include "model/TextCheck.h"

#include <cstdio>

namespace {

// One decoded UTF-8 sequence: its code point and length; length 0 when the
// bytes at that place are no well-formed sequence.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

// Needs i < text.size(), since the lead byte is read unchecked. The bytes after it are read only
// once the length is known to fit.
Decoded decodeAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code point that needs this length. It exposes overlong forms: C0 AF decodes to
    // 0x2f, which is below 0x80 and so is refused.
    char32_t least = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xbf) or 0xf8 and above cannot start a sequence.
        return {};
    }
    if (i + length > text.size()) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            return {};
        }
        // Each continuation byte adds six bits: E2 80 AE goes from 0x2 to 0x80 to 0x202e, a
        // bidirectional override.
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return {};
    }
    return {code, length};
}

bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x061c || code == 0x200e ||
           code == 0x200f || code == 0x2028 || code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::string codeName(char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

} // namespace

std::optional<char32_t> firstControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.length == 0) {
            // Not UTF-8 here: a C0 byte or DEL is still one, the rest is not ours to name.
            ++i;
            continue;
        }
        if (isControl(d.code)) {
            return d.code;
        }
        i += d.length;
    }
    return std::nullopt;
}

bool containsControlCharacter(std::string_view text) {
    return firstControlCharacter(text).has_value();
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.length == 0) {
            return false;
        }
        i += d.length;
    }
    return true;
}

std::optional<std::string> textProblem(std::string_view field, std::string_view value, std::size_t limit) {
    if (value.size() > limit) {
        return "the " + std::string(field) + " is " + std::to_string(value.size()) + " bytes long; at most " +
               std::to_string(limit) + " are allowed.";
    }
    // Has to precede the control check, which steps over malformed bytes without reporting them.
    if (!isValidUtf8(value)) {
        return "the " + std::string(field) + " is not valid UTF-8.";
    }
    if (const std::optional<char32_t> code = firstControlCharacter(value)) {
        return "the " + std::string(field) + " holds a control character (" + codeName(*code) + ").";
    }
    return std::nullopt;
}

std::string displayableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.length == 0) {
            // U+FFFD takes three bytes and stands for one bad byte, so the result can be longer
            // than the input and than the reserved size.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (isControl(d.code)) {
            out += ' ';
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}
