#include "monitor/HostFilter.h"

#include <wx/string.h>

#include <algorithm>
#include <array>

namespace {

// The lower case of a letter of the Latin, Greek and Cyrillic alphabets; other characters as they
// are. Worked out here rather than by the C library, whose answer beyond ASCII depends on the
// process's locale.
wxUniChar lowerLetter(wxUniChar c) {
    const wxUint32 u = c.GetValue();
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) ||
        (u >= 0x391 && u <= 0x3AB && u != 0x3A2) || (u >= 0x410 && u <= 0x42F)) {
        return wxUniChar(u + 0x20);
    }
    if (u >= 0x400 && u <= 0x40F) {
        return wxUniChar(u + 0x50);
    }
    if (u == 0x178) {
        return wxUniChar(0xFF);
    }
    // Latin Extended-A pairs an upper case letter with the lower case one after it: at even code
    // points, except in the two runs (Ĺ..ň, Ź..ž) that start on an odd one.
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) {
        const bool oddRun = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        const bool upper = oddRun ? (u % 2 == 1) : (u % 2 == 0);
        return upper ? wxUniChar(u + 1) : c;
    }
    return c;
}

} // namespace

HostFilter::HostFilter(const std::string& query, bool onlyProblems) : onlyProblems_(onlyProblems) {
    const std::string folded = foldCase(query);
    std::size_t start = 0;
    while (start < folded.size()) {
        const std::size_t space = folded.find_first_of(" \t", start);
        const std::size_t end = space == std::string::npos ? folded.size() : space;
        if (end > start) {
            words_.push_back(folded.substr(start, end - start));
        }
        start = end + 1;
    }
}

bool HostFilter::matches(const Target& target, const ResultBoard& board) const {
    if (onlyProblems_ && !hasProblem(target, board)) {
        return false;
    }
    if (words_.empty()) {
        return true;
    }
    // Each field is folded once for all the words.
    const std::array<std::string, 4> fields{foldCase(target.hostname), foldCase(target.ipAddress),
                                            foldCase(target.description), foldCase(target.group)};
    return std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const std::string& field) { return field.find(word) != std::string::npos; });
    });
}

std::vector<int> HostFilter::apply(const std::vector<Target>& targets, const ResultBoard& board) const {
    std::vector<int> passing;
    passing.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (passesAll() || matches(targets[i], board)) {
            passing.push_back(static_cast<int>(i));
        }
    }
    return passing;
}

std::string foldCase(const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        wxString wide = wxString::FromUTF8(text);
        // Each element is a reference into the string, so assigning to it changes the letter.
        for (wxUniCharRef letter : wide) {
            letter = lowerLetter(letter);
        }
        return wide.utf8_string();
    }
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

bool hasProblem(const Target& target, const ResultBoard& board) {
    if (!target.enabled) {
        return false;
    }
    return std::any_of(target.services.begin(), target.services.end(), [&](const Service& service) {
        const ScanResult* result = board.find(target.hostname, service.name);
        return result != nullptr && (result->status != ProbeStatus::Available || isDegraded(*result));
    });
}
