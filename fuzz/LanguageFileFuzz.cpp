// libFuzzer target for the language file reader. The reader has no writer,
// so it checks what every table must satisfy: keys are trimmed single-line
// texts without "=" or a line feed, values carry no outer space, and the same
// text reads the same with CRLF line ends (when it has no CR of its own) or
// behind a byte-order mark.
#include "app/Translator.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void checkEntry(const std::string& key, const std::string& value, std::size_t inputSize) {
    check(key.find('\n') == std::string::npos);
    check(key.find('=') == std::string::npos);
    if (!key.empty()) {
        check(!isBlank(key.front()) && !isBlank(key.back()));
    }
    // Unescaping only ever shortens a value; a tab at either end can only
    // come from an escape, a space never.
    check(value.size() <= inputSize);
    if (!value.empty()) {
        check(value.front() != ' ' && value.back() != ' ');
    }
}

std::string withCrlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TranslationTable table = parseLanguageText(text);
    for (const auto& [key, value] : table) {
        checkEntry(key, value, size);
    }
    if (text.find('\r') == std::string_view::npos) {
        check(parseLanguageText(withCrlf(text)) == table);
    }
    // A byte-order mark in front of the first line changes nothing.
    if (!text.starts_with(kByteOrderMark)) {
        check(parseLanguageText(std::string(kByteOrderMark) + std::string(text)) == table);
    }
    return 0;
}
