#pragma once

#include <string>
#include <vector>

// How a webhook's body is written.
enum class WebhookFormat { Json = 0, Text = 1 };

// The actions the user configured, each checked: a value that cannot be used is not here.
struct ActionSettings {
    std::vector<std::string> program; // the program's absolute path, then its arguments; empty: none
    std::string webhookUrl;           // empty: none
    std::string webhookHeader;        // one "Name: value" line, or empty
    WebhookFormat webhookFormat = WebhookFormat::Json;
    bool onWarnings = false;

    bool any() const { return !program.empty() || !webhookUrl.empty(); }

    // From the texts of the settings file. An unusable value is logged (without the value, which
    // may hold a secret) and left out; the others still apply.
    static ActionSettings fromTexts(const std::string& programJson, const std::string& webhookUrl,
                                    const std::string& webhookHeader, int webhookFormat, bool onWarnings);
};

// Each check gives an empty text when the value can be used (an empty value is always usable: no
// action), else an English sentence saying what is wrong.
//
// The program: a JSON array of strings, the first an absolute path, none holding a NUL.
std::string checkActionProgram(const std::string& programJson, std::vector<std::string>* program = nullptr);
// The webhook: an http or https address.
std::string checkActionWebhookUrl(const std::string& url);
// The webhook's extra header: "Name: value", a token name and a value without control characters.
std::string checkActionWebhookHeader(const std::string& header);
