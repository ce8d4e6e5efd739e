#pragma once

#include <wx/string.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// The kind of value a printf-style conversion takes.
enum class FormatArgKind {
    Text,     // %s, %S
    Integer,  // %d %i %u %x %X %o, with or without a length modifier
    Floating, // %f %F %e %E %g %G %a %A
};

// One argument of a checked formatting call. Language files are outside
// input, so a translated pattern is never handed to printf with arguments it
// was not written for: it is first checked against the kinds of the
// arguments (`formatPatternFits`) and then formatted one conversion at a
// time with the argument's own type (`formatChecked`).
class FormatArg {
public:
    FormatArg(const char* text) : kind_(FormatArgKind::Text), text_(text ? text : "") {}
    FormatArg(std::string text) : kind_(FormatArgKind::Text), text_(std::move(text)) {}
    FormatArg(std::string_view text) : kind_(FormatArgKind::Text), text_(text) {}
    FormatArg(const wxString& text) : kind_(FormatArgKind::Text), text_(text.utf8_string()) {}

    template <typename T>
    requires std::is_integral_v<T> FormatArg(T value) : kind_(FormatArgKind::Integer) {
        if constexpr (std::is_signed_v<T>) {
            integer_ = static_cast<long long>(value);
        } else {
            integer_ = static_cast<long long>(static_cast<unsigned long long>(value));
            unsigned_ = true;
        }
    }

    template <typename T>
    requires std::is_floating_point_v<T> FormatArg(T value)
        : kind_(FormatArgKind::Floating), floating_(static_cast<double>(value)) {}

    FormatArgKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    long long integer() const { return integer_; }
    bool isUnsigned() const { return unsigned_; }
    double floating() const { return floating_; }

private:
    FormatArgKind kind_;
    std::string text_; // UTF-8
    long long integer_ = 0;
    bool unsigned_ = false;
    double floating_ = 0.0;
};

// True when every conversion of `pattern` is one this program formats and the
// conversions take exactly `kinds`, in order. "%%" is a literal percent sign.
// Refused: %n, %c, %p, positional arguments ("%1$s"), "*" widths or
// precisions, widths or precisions above 1000, unknown conversions and a
// lone "%" at the end.
bool formatPatternFits(std::string_view pattern, std::span<const FormatArgKind> kinds);
bool formatPatternFits(std::string_view pattern, std::span<const FormatArg> args);

// Formats `pattern` (UTF-8) with `args`. The pattern must fit the arguments
// (see formatPatternFits); when it does not, the pattern is returned as it
// stands. Text precision and width count characters, not bytes.
std::string formatChecked(std::string_view pattern, std::span<const FormatArg> args);
