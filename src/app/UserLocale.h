#pragma once

#include <string>
#include <string_view>
#include <vector>

// The user's locale as the environment names it (LC_ALL, LC_MESSAGES, LC_NUMERIC, LC_TIME, LANG
// and GNU's LANGUAGE list): the language of the interface when the settings name none, and the
// way numbers are written. The process's own C locale stays "C" for numbers, since the files the
// program writes for machines (settings, exports, metrics, SQL) need a full stop in every number;
// the conventions are read once and applied where a number is shown to the user.
class UserLocale {
public:
    // How the locale writes numbers: the decimal mark, the thousands separator (UTF-8, empty for
    // none) and the sizes of the digit groups from the right, the last one repeating (as the C
    // library's grouping string; empty: no grouping).
    struct Numbers {
        std::string decimalPoint = ".";
        std::string thousandsSeparator;
        std::vector<int> grouping;
    };

    // The code among `codes` (the language files found) of the first language the user's
    // messages locale asks for, matched on language and territory ("pt_BR") and then on the
    // language alone ("pt"), ignoring case; "en" when none matches or the locale is C or POSIX.
    static std::string chooseLanguage(const std::vector<std::string>& codes, std::string_view languageList,
                                      std::string_view lcAll, std::string_view lcMessages,
                                      std::string_view lang);
    // The same from the environment.
    static std::string messagesLanguage(const std::vector<std::string>& codes);

    // Reads the number conventions of the environment's locale (C conventions when it names none
    // or one that is not installed) and makes its locale the one of dates and times, so that
    // "%X" and "%x" give the user's time and date.
    static void useEnvironment();
    // The conventions now in force; those of the C locale until useEnvironment or setNumbers.
    static const Numbers& numbers();
    static void setNumbers(Numbers numbers);

    // A number the C library wrote ("-1234.50") in the conventions now in force ("-1.234,50"
    // with German ones), its integer digits grouped when `group` is set.
    static std::string localizeNumber(std::string_view printed, bool group);
    // `value` with `decimals` digits after the decimal mark, in the conventions now in force.
    static std::string decimal(double value, int decimals);

private:
    static Numbers& current();
};
