#include "app/UserLocale.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// The first of the variables that is set, as the C library chooses a category's locale.
std::string_view firstSet(std::initializer_list<std::string_view> values) {
    for (const std::string_view value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

bool isPlainC(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// "de_AT.UTF-8@euro" without its code set and modifier: "de_AT".
std::string withoutCodeset(std::string_view name) {
    const std::size_t end = name.find_first_of(".@");
    return std::string(name.substr(0, end));
}

bool sameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const std::string* findCode(const std::vector<std::string>& codes, std::string_view wanted) {
    const auto it = std::find_if(codes.begin(), codes.end(), [&](const std::string& code) {
        // A file may name the territory with a hyphen ("pt-BR").
        std::string normal = code;
        std::replace(normal.begin(), normal.end(), '-', '_');
        return sameText(normal, wanted);
    });
    return it == codes.end() ? nullptr : &*it;
}

bool isUtf8(const char* codeset) {
    const std::string_view name(codeset != nullptr ? codeset : "");
    return sameText(name, "UTF-8") || sameText(name, "UTF8");
}

// A separator in a code set other than UTF-8 cannot be shown as it stands: an ASCII one is
// kept, any other becomes a space (a thousands separator) or a comma (a decimal mark).
std::string separator(const char* text, bool utf8, const char* fallback) {
    const std::string value(text != nullptr ? text : "");
    if (utf8) {
        return value;
    }
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; });
    return ascii ? value : std::string(fallback);
}

} // namespace

UserLocale::Numbers& UserLocale::current() {
    static Numbers numbers;
    return numbers;
}

const UserLocale::Numbers& UserLocale::numbers() {
    return current();
}

void UserLocale::setNumbers(Numbers numbers) {
    current() = std::move(numbers);
}

std::string UserLocale::chooseLanguage(const std::vector<std::string>& codes, std::string_view languageList,
                                       std::string_view lcAll, std::string_view lcMessages,
                                       std::string_view lang) {
    const std::string_view messages = firstSet({lcAll, lcMessages, lang});
    if (isPlainC(messages)) {
        return "en"; // GNU programs ignore LANGUAGE then too
    }
    std::vector<std::string> wanted;
    for (std::size_t start = 0; start <= languageList.size();) {
        const std::size_t colon = std::min(languageList.find(':', start), languageList.size());
        if (colon > start) {
            wanted.push_back(withoutCodeset(languageList.substr(start, colon - start)));
        }
        start = colon + 1;
    }
    wanted.push_back(withoutCodeset(messages));
    for (const std::string& name : wanted) {
        if (const std::string* code = findCode(codes, name)) {
            return *code;
        }
        if (const std::string* code = findCode(codes, name.substr(0, name.find('_')))) {
            return *code;
        }
    }
    return "en";
}

std::string UserLocale::messagesLanguage(const std::vector<std::string>& codes) {
    return chooseLanguage(codes, environment("LANGUAGE"), environment("LC_ALL"), environment("LC_MESSAGES"),
                          environment("LANG"));
}

void UserLocale::useEnvironment() {
    // Dates and times only: no text the program writes for machines has a month's name or the
    // locale's time of day in it.
    std::setlocale(LC_TIME, "");
    const std::string name(firstSet({environment("LC_ALL"), environment("LC_NUMERIC"), environment("LANG")}));
    Numbers numbers;
    if (isPlainC(name)) {
        setNumbers(numbers);
        return;
    }
    const locale_t locale = ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
    if (locale == nullptr) {
        setNumbers(numbers); // not installed: the C conventions
        return;
    }
    const bool utf8 = isUtf8(::nl_langinfo_l(CODESET, locale));
    if (std::string mark = separator(::nl_langinfo_l(RADIXCHAR, locale), utf8, ","); !mark.empty()) {
        numbers.decimalPoint = std::move(mark);
    }
    numbers.thousandsSeparator = separator(::nl_langinfo_l(THOUSEP, locale), utf8, " ");
    for (const char* size = ::nl_langinfo_l(GROUPING, locale); size != nullptr && *size != '\0'; ++size) {
        numbers.grouping.push_back(*size == CHAR_MAX ? -1 : *size);
    }
    ::freelocale(locale);
    setNumbers(numbers);
}

std::string UserLocale::localizeNumber(std::string_view printed, bool group) {
    const Numbers& numbers = current();
    // The digits before the decimal mark: after a sign or blanks of the field's width.
    const std::size_t first = printed.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        return std::string(printed); // "inf", "nan"
    }
    std::size_t end = first;
    while (end < printed.size() && std::isdigit(static_cast<unsigned char>(printed[end])) != 0) {
        ++end;
    }
    std::string digits(printed.substr(first, end - first));
    if (group && !numbers.thousandsSeparator.empty() && !numbers.grouping.empty()) {
        // The groups from the right; the last size repeats, one of 0 or less ends the grouping.
        std::vector<std::string> parts;
        std::size_t left = digits.size();
        for (std::size_t index = 0; left > 0; ++index) {
            const int size = numbers.grouping[std::min(index, numbers.grouping.size() - 1)];
            if (size <= 0 || static_cast<std::size_t>(size) >= left) {
                parts.emplace_back(digits, 0, left);
                break;
            }
            left -= static_cast<std::size_t>(size);
            parts.emplace_back(digits, left, static_cast<std::size_t>(size));
        }
        std::string grouped;
        std::reverse(parts.begin(), parts.end());
        for (const std::string& part : parts) {
            if (!grouped.empty()) {
                grouped += numbers.thousandsSeparator;
            }
            grouped += part;
        }
        digits = std::move(grouped);
    }
    std::string out(printed.substr(0, first));
    out += digits;
    std::string_view rest = printed.substr(end);
    if (!rest.empty() && rest.front() == '.') {
        out += numbers.decimalPoint;
        rest.remove_prefix(1);
    }
    out += rest;
    return out;
}

std::string UserLocale::decimal(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), value);
    return localizeNumber(text, false);
}
