#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The bounds of the texts a host or a service holds, whichever way they come
// in (a dialog, a configuration file, a host list, the command line): a host
// name fits DNS, every other text is at most 1 KB, and none holds a control
// character. A line break, an escape sequence or a bidirectional override
// would reach the host list, the log, a notification and a terminal as it is.
inline constexpr std::size_t kMaxHostnameBytes = 253;
inline constexpr std::size_t kMaxTextBytes = 1024;

// The first control character of `text`, or nothing: NUL and the other C0
// codes, DEL, a C1 code (U+0080 to U+009F), the line and paragraph
// separators, and the marks, embeddings, overrides and isolates that reorder
// text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
std::optional<char32_t> firstControlCharacter(std::string_view text);
// True when `text` holds one of those.
bool containsControlCharacter(std::string_view text);
// True when `text` is well-formed UTF-8 (no overlong form, no surrogate).
bool isValidUtf8(std::string_view text);

// Why `value` cannot be the `field` of a record, as the end of a sentence
// ("the description is 2000 bytes long; at most 1024 are allowed."), or
// nothing when it can: longer than `limit` bytes, not UTF-8, or holding a
// control character (named by its code, "U+0007").
std::optional<std::string> textProblem(std::string_view field, std::string_view value, std::size_t limit);

// `text` fit to be drawn on one line: every control character above becomes
// a space, invalid UTF-8 the replacement character. For texts stored before
// they were checked.
std::string displayableText(std::string_view text);
