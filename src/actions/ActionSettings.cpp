/*
 * Checks the texts of the action settings and builds the settings from those that pass. Each check
 * returns an empty text for a usable value, an empty input included, and otherwise the reason for
 * refusing it. `fromTexts` runs the three checks independently, logs each reason and leaves that
 * field empty, so one bad value does not cost the others. The checks keep no state and can be
 * called on their own.
 */
#include "actions/ActionSettings.h"

#include "actions/WebhookUrl.h"
#include "app/Logger.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>

namespace {

bool isTokenChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Header names that the request itself sets, or that would change how it is read.
bool isReservedHeader(std::string name) {
    // Header names are case-insensitive, so "Content-Type" must match as well. The cast keeps
    // bytes above 0x7f within the range `tolower` accepts.
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == "host" || name == "content-length" || name == "content-type" || name == "connection" ||
           name == "transfer-encoding";
}

} // namespace

// `program` may be null when only the verdict matters. It is written only on acceptance; a refusal
// leaves its old content in place.
std::string checkActionProgram(const std::string& programJson, std::vector<std::string>* program) {
    if (programJson.empty()) {
        if (program) {
            program->clear();
        }
        return {};
    }
    // The `false` turns exceptions off: malformed text comes back as a discarded value, tested
    // next.
    nlohmann::json parsed = nlohmann::json::parse(programJson, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return "The program must be a JSON array of strings, such as [\"/usr/local/bin/page\", \"--team\", "
               "\"ops\"].";
    }
    std::vector<std::string> words;
    for (const auto& word : parsed) {
        if (!word.is_string()) {
            return "Every element of the program's array must be a string.";
        }
        words.push_back(word.get<std::string>());
        if (words.back().find('\0') != std::string::npos) {
            return "The program's arguments must not hold a NUL character.";
        }
    }
    // An empty array means no program, just like an empty text. It must be handled before
    // `front()` is called below.
    if (words.empty()) {
        if (program) {
            program->clear();
        }
        return {};
    }
    if (words.front().empty() || words.front()[0] != '/') {
        return "The program must be given by its absolute path.";
    }
    if (program) {
        *program = std::move(words);
    }
    return {};
}

std::string checkActionWebhookUrl(const std::string& url) {
    if (url.empty()) {
        return {};
    }
    std::string why;
    if (!WebhookUrl::parse(url, &why)) {
        return why;
    }
    return {};
}

std::string checkActionWebhookHeader(const std::string& header) {
    if (header.empty()) {
        return {};
    }
    const auto colon = header.find(':');
    // ": x" is refused for its empty name, while "Name:" passes with an empty value.
    if (colon == std::string::npos || colon == 0) {
        return "The header must have the form \"Name: value\".";
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isTokenChar(static_cast<unsigned char>(header[i]))) {
            return "The header's name may hold only letters, digits and !#$%&'*+-.^_`|~.";
        }
    }
    if (isReservedHeader(header.substr(0, colon))) {
        return "The header's name is one the request sets itself.";
    }
    for (std::size_t i = colon + 1; i < header.size(); ++i) {
        const auto c = static_cast<unsigned char>(header[i]);
        // CR and LF fall in this range, so a value cannot start another header line. Tab is
        // allowed, and so are bytes from 0x80 up, which the unsigned cast keeps from counting as
        // negative.
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return "The header's value must not hold control characters.";
        }
    }
    // The limit covers name, colon and value together.
    if (header.size() > 4096) {
        return "The header must be at most 4096 characters long.";
    }
    return {};
}

ActionSettings ActionSettings::fromTexts(const std::string& programJson, const std::string& webhookUrl,
                                         const std::string& webhookHeader, int webhookFormat,
                                         bool onWarnings) {
    ActionSettings settings;
    if (const std::string why = checkActionProgram(programJson, &settings.program); !why.empty()) {
        logMessage(LogLevel::WARN, "Actions: the program setting is ignored: %s", why.c_str());
        settings.program.clear();
    }
    if (const std::string why = checkActionWebhookUrl(webhookUrl); !why.empty()) {
        logMessage(LogLevel::WARN, "Actions: the webhook address is ignored: %s", why.c_str());
    } else {
        settings.webhookUrl = webhookUrl;
    }
    if (const std::string why = checkActionWebhookHeader(webhookHeader); !why.empty()) {
        logMessage(LogLevel::WARN, "Actions: the webhook header is ignored: %s", why.c_str());
    } else {
        settings.webhookHeader = webhookHeader;
    }
    // Only 1 selects plain text; any other number, such as 0 or 7, means JSON.
    settings.webhookFormat = webhookFormat == 1 ? WebhookFormat::Text : WebhookFormat::Json;
    settings.onWarnings = onWarnings;
    return settings;
}
