/*
 * Checks a printf-style pattern against typed arguments and formats it without handing the pattern
 * itself to printf. parsePattern cuts it into pieces, piecesFit compares the conversions with the
 * arguments' kinds in order, and appendConversion then prints one argument at a time, numbers
 * through a specification rebuilt from the parsed fields. The public functions share the first two
 * steps, so formatting accepts exactly what the check accepts. Literal pieces are views into the
 * pattern, whose characters must outlive them.
 */
#include "app/FormatArg.h"

#include "app/UserLocale.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kMaxWidthOrPrecision = 1000;

// One "%..." conversion of a pattern, or a run of literal text.
struct Piece {
    std::string_view literal; // set for literal text (also a "%%" as "%")
    bool isConversion = false;
    std::string flags;
    // -1 means the pattern gave none. That differs from 0, which is a real precision, as in
    // "%.0f".
    int width = -1;
    int precision = -1;
    char conversion = 0;
    FormatArgKind kind = FormatArgKind::Text;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number at `pos`; nullopt when it exceeds the cap.
std::optional<int> readNumber(std::string_view text, std::size_t& pos) {
    int value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        // Tested after each digit, so the value is at most 1000 before the next multiplication and
        // cannot overflow: "1001" is refused at its fourth digit.
        if (value > kMaxWidthOrPrecision) {
            return std::nullopt;
        }
        ++pos;
    }
    return value;
}

std::string_view readLengthModifier(std::string_view text, std::size_t& pos) {
    // The two-letter modifiers come first: "h" would otherwise match the start of "hhd" and leave
    // the second "h" to be taken for the conversion letter.
    for (std::string_view candidate : {"hh", "ll", "h", "l", "L", "j", "z", "t", "q"}) {
        if (text.substr(pos).starts_with(candidate)) {
            pos += candidate.size();
            return candidate;
        }
    }
    return {};
}

std::optional<FormatArgKind> kindOf(char conversion, std::string_view length, const std::string& flags) {
    const bool alternate = flags.find('#') != std::string::npos;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
        // "#" with a decimal conversion is undefined in C.
        return alternate ? std::nullopt : std::optional(FormatArgKind::Integer);
    case 'x':
    case 'X':
    case 'o':
        // Any length modifier is accepted for integers, because numberSpec puts "ll" in its place
        // to match the widened argument.
        return FormatArgKind::Integer;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length.empty() || length == "l" || length == "L") {
            return FormatArgKind::Floating;
        }
        return std::nullopt;
    case 's':
        if (length.empty() || length == "l") {
            return FormatArgKind::Text;
        }
        return std::nullopt;
    case 'S':
        if (length.empty()) {
            return FormatArgKind::Text;
        }
        return std::nullopt;
    default: // %n, %c, %p, %m and anything unknown
        return std::nullopt;
    }
}

// Splits a pattern into literal runs and conversions; nullopt when any
// conversion is one this program refuses.
std::optional<std::vector<Piece>> parsePattern(std::string_view pattern) {
    std::vector<Piece> pieces;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const auto percent = pattern.find('%', pos);
        if (percent != pos) {
            Piece text;
            // When no percent sign is left, npos as the count takes the whole rest of the pattern.
            text.literal = pattern.substr(pos, percent == std::string_view::npos ? percent : percent - pos);
            pieces.push_back(text);
            if (percent == std::string_view::npos) {
                break;
            }
        }
        pos = percent + 1;
        if (pos < pattern.size() && pattern[pos] == '%') {
            Piece text;
            text.literal = pattern.substr(pos, 1);
            pieces.push_back(text);
            ++pos;
            continue;
        }

        Piece conversion;
        conversion.isConversion = true;
        // Leading zeros are taken here as flags, so "%08d" gives the flag "0" and the width 8.
        while (pos < pattern.size() &&
               std::string_view("-+ #0'").find(pattern[pos]) != std::string_view::npos) {
            conversion.flags += pattern[pos++];
        }
        if (pos < pattern.size() && isDigit(pattern[pos])) {
            const auto width = readNumber(pattern, pos);
            if (!width || (pos < pattern.size() && pattern[pos] == '$')) { // positional arguments
                return std::nullopt;
            }
            conversion.width = *width;
        }
        if (pos < pattern.size() && pattern[pos] == '.') {
            ++pos;
            // A "." without digits means precision 0, as in C: readNumber then returns 0 and
            // leaves the position alone.
            const auto precision = readNumber(pattern, pos);
            if (!precision) {
                return std::nullopt;
            }
            conversion.precision = *precision;
        }
        const std::string_view length = readLengthModifier(pattern, pos);
        if (pos >= pattern.size()) { // "*", a lone "%" or a cut-off conversion ends up here too
            return std::nullopt;
        }
        conversion.conversion = pattern[pos++];
        const auto kind = kindOf(conversion.conversion, length, conversion.flags);
        if (!kind) {
            return std::nullopt;
        }
        conversion.kind = *kind;
        pieces.push_back(std::move(conversion));
    }
    return pieces;
}

// Walks conversions and arguments in step. kindAt reads the kind out of an element, so one loop
// serves both bare kinds and full arguments.
template <typename Kinds, typename KindOf>
bool piecesFit(const std::vector<Piece>& pieces, const Kinds& kinds, KindOf kindAt) {
    std::size_t next = 0;
    for (const Piece& piece : pieces) {
        if (!piece.isConversion) {
            continue;
        }
        if (next >= kinds.size() || kindAt(kinds[next]) != piece.kind) {
            return false;
        }
        ++next;
    }
    // Left-over arguments are a mismatch too: "%d" does not fit two integers.
    return next == kinds.size();
}

// The C library's own grouping flag is left out: the number is grouped afterwards, in the user's
// conventions, while the process's locale stays C.
std::string numberSpec(const Piece& piece, std::string_view length, char conversion) {
    std::string flags = piece.flags;
    flags.erase(std::remove(flags.begin(), flags.end(), '\''), flags.end());
    // The pattern's own length modifier is replaced by the caller's, which must match the C type
    // passed to printed. "%'08ld" with "ll" becomes "%08lld".
    std::string spec = "%" + flags;
    if (piece.width >= 0) {
        spec += std::to_string(piece.width);
    }
    if (piece.precision >= 0) {
        spec += "." + std::to_string(piece.precision);
    }
    spec += length;
    spec += conversion;
    return spec;
}

// Prints twice: the first call only measures, the second fills a buffer with one extra byte for
// the terminating zero, which the resize drops. T must be the exact type the specification names,
// since snprintf cannot check it.
template <typename T> std::string printed(const std::string& spec, T value) {
    const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    // Zero is a valid size, not just a failure guard: "%.0d" prints nothing for the value 0.
    if (size <= 0) {
        return {};
    }
    std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

bool grouped(const Piece& piece) {
    return piece.flags.find('\'') != std::string::npos;
}

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte is counted as the start of a
// character.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Width and precision of a text count UTF-8 characters, so a precision never
// cuts a character in two.
void appendText(std::string& out, const Piece& piece, const std::string& text) {
    std::size_t bytes = text.size();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) {
            continue;
        }
        // The cut falls on the first byte of the character after the last one kept. "%.2s" with
        // "añb" (4 bytes) stops at byte 3 and keeps "añ". A precision of -1 keeps the whole text.
        if (piece.precision >= 0 && characters == static_cast<std::size_t>(piece.precision)) {
            bytes = i;
            break;
        }
        ++characters;
    }
    // Counted from the characters kept, after any cut: "añ" in width 5 gets 3 spaces, though it
    // has 3 bytes. Testing the width first keeps -1 out of the unsigned cast.
    const std::size_t padding =
        piece.width > 0 && static_cast<std::size_t>(piece.width) > characters ? piece.width - characters : 0;
    const bool leftAligned = piece.flags.find('-') != std::string::npos;
    if (!leftAligned) {
        out.append(padding, ' ');
    }
    out.append(text, 0, bytes);
    if (leftAligned) {
        out.append(padding, ' ');
    }
}

// Relies on piecesFit having matched the kinds: it reads the argument's field for the piece's kind
// without looking at arg.kind() again.
void appendConversion(std::string& out, const Piece& piece, const FormatArg& arg) {
    switch (piece.kind) {
    case FormatArgKind::Text:
        appendText(out, piece, arg.text());
        break;
    case FormatArgKind::Integer: {
        const bool decimal = piece.conversion == 'd' || piece.conversion == 'i';
        std::string number;
        // The argument's signedness wins over the pattern's: the largest unsigned 64-bit value
        // under "%d" is printed with "u" as 18446744073709551615, not as -1.
        if (decimal && !arg.isUnsigned()) {
            number = printed(numberSpec(piece, "ll", piece.conversion), arg.integer());
        } else {
            // "u", octal and hex print the widened 64-bit value, whatever the argument's first
            // type: an int of -1 under "%x" gives sixteen "f" digits.
            const char conversion = decimal ? 'u' : piece.conversion;
            number =
                printed(numberSpec(piece, "ll", conversion), static_cast<unsigned long long>(arg.integer()));
        }
        // Decimal numbers in the user's conventions ("%'d": grouped); octal and hex as they are.
        const bool inDecimal = decimal || piece.conversion == 'u';
        out += inDecimal && grouped(piece) ? UserLocale::localizeNumber(number, true) : number;
        break;
    }
    case FormatArgKind::Floating: {
        // No length modifier is passed, because the argument is held as a double; an "L" kept from
        // the pattern would make snprintf read a long double.
        const std::string number = printed(numberSpec(piece, "", piece.conversion), arg.floating());
        const bool hex = piece.conversion == 'a' || piece.conversion == 'A';
        // Unlike integers, these go through localizeNumber even without the grouping flag, as they
        // can hold a decimal point. Hexadecimal floats stay as printed.
        out += hex ? number : UserLocale::localizeNumber(number, grouped(piece));
        break;
    }
    }
}

} // namespace

bool formatPatternFits(std::string_view pattern, std::span<const FormatArgKind> kinds) {
    const auto pieces = parsePattern(pattern);
    return pieces && piecesFit(*pieces, kinds, [](FormatArgKind kind) { return kind; });
}

bool formatPatternFits(std::string_view pattern, std::span<const FormatArg> args) {
    const auto pieces = parsePattern(pattern);
    return pieces && piecesFit(*pieces, args, [](const FormatArg& arg) { return arg.kind(); });
}

std::string formatChecked(std::string_view pattern, std::span<const FormatArg> args) {
    const auto pieces = parsePattern(pattern);
    if (!pieces || !piecesFit(*pieces, args, [](const FormatArg& arg) { return arg.kind(); })) {
        // Nothing is expanded here, so even a "%%" stays two characters.
        return std::string(pattern);
    }
    std::string out;
    std::size_t next = 0;
    for (const Piece& piece : *pieces) {
        if (piece.isConversion) {
            // The index stays in range because piecesFit has found as many conversions as
            // arguments.
            appendConversion(out, piece, args[next++]);
        } else {
            out += piece.literal;
        }
    }
    return out;
}
