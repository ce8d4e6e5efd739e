#pragma once

#include "app/FormatArg.h"

#include <wx/string.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One language file found by `scanLanguages`.
struct LanguageInfo {
    std::string code; // file name without ".lng", case kept
    std::string name; // the file's "_language_name", or the code
    std::string path; // full path of the file
};

// Key -> text of one language, both UTF-8.
using TranslationTable = std::map<std::string, std::string>;

// Every text the user interface shows is looked up by a key ("menu.file") in
// the current language, falling back to English and then to the key itself.
// Used from the GUI thread only; the tables are not locked.
class Translator {
public:
    // The process's translator, made on first use. Tests may make their own.
    static Translator& instance();

    Translator() = default;
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Forgets every language, then loads each usable "*.lng" file (extension
    // in any case) of `directory`. A missing directory leaves the list empty;
    // any other failure to list it throws std::filesystem::filesystem_error.
    // The current code is kept.
    void scanLanguages(const std::string& directory);

    // Makes `code` current and calls the listener (also when it was current
    // already). False, and nothing changed, when no file was loaded for it.
    bool selectLanguage(const std::string& code);

    // The text for `key`: current language, else English, else the key.
    std::string translate(std::string_view key) const;

    // The text for `key` used as a printf-style pattern with `args`. The
    // current language's text is used only when its conversions fit the
    // arguments; otherwise the English text, if that fits; otherwise the key
    // as it stands, unformatted.
    std::string translateFormat(std::string_view key, std::span<const FormatArg> args) const;

    // The key of the text for a count of `count`: `key` + "_one" where the current language
    // uses its singular for that count (1; 0 and 1 in French), else `key` + "_other".
    std::string pluralKey(std::string_view key, long long count) const;

    // Sorted by code, in byte order.
    const std::vector<LanguageInfo>& languages() const { return languages_; }
    const std::string& currentLanguage() const { return current_; }

    // One callable, called after every successful `selectLanguage`; an empty
    // one removes it.
    void setLanguageChangedListener(std::function<void()> listener);

    // The help page of the current language in `helpFolder` ("<code>.html"),
    // else "en.html" there, else an empty string when neither exists.
    std::string helpPagePath(const std::string& helpFolder) const;

private:
    const std::string* find(const std::string& code, std::string_view key) const;

    std::string current_ = "en";
    std::vector<LanguageInfo> languages_;
    std::map<std::string, TranslationTable> tables_;
    std::function<void()> listener_;
};

// Parses the bytes of a language file: one "key = value" per line (LF or
// CRLF), "#" and ";" comment lines, a UTF-8 byte-order mark dropped, both
// sides trimmed of spaces and tabs, "\n" and "\t" in values unescaped, the
// last occurrence of a key kept.
TranslationTable parseLanguageText(std::string_view bytes);

// The text of `key` in the current language, for the user interface.
wxString tr(std::string_view key);

// The text of `key` formatted printf-style with `args`, checked as
// Translator::translateFormat does. Pass texts as std::string, const char*
// or wxString, and numbers as themselves.
template <typename... Args> wxString trFormat(std::string_view key, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return wxString::FromUTF8(Translator::instance().translateFormat(key, list));
}

// The text of `key` for the count `count` (the singular or the plural text, see
// Translator::pluralKey), formatted with `args` as trFormat does.
template <typename... Args> wxString trPlural(std::string_view key, long long count, const Args&... args) {
    return trFormat(Translator::instance().pluralKey(key, count), args...);
}

// A file or folder the program ships ("lang", "help", "houston.wav"): beside
// the executable when it is there (build tree, portable copy), else in
// "../share/vornelstead" from the executable's folder (an installed tree in
// any prefix), else in the data folder of the configured install prefix when
// it is there, else the path beside the executable.
std::string resourcePath(const std::string& name);

// Logs, at INFO, where the language files, help pages and alarm sound were
// found and how many languages were loaded, so that a user reading the log
// (or an install check) can tell which copy the program uses.
void logResourceLocations();
