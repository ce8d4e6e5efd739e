#pragma once

#include "model/Target.h"
#include "monitor/ResultBoard.h"

#include <string>
#include <vector>

// Which hosts the host list shows: those whose hostname, address, description or group contain
// every word of the query (letters compared without regard to case), and with "only problems"
// only the enabled hosts with a service whose newest result is not an answer or is degraded. It knows nothing
// of the display, so a list of thousands of hosts is filtered at every keystroke and measured alone.
class HostFilter {
public:
    HostFilter() = default;
    HostFilter(const std::string& query, bool onlyProblems);

    // Whether every host passes: no words and not only problems.
    bool passesAll() const { return words_.empty() && !onlyProblems_; }
    bool onlyProblems() const { return onlyProblems_; }
    bool matches(const Target& target, const ResultBoard& board) const;
    // The registry indexes of the targets that pass, in registry order.
    std::vector<int> apply(const std::vector<Target>& targets, const ResultBoard& board) const;

private:
    std::vector<std::string> words_; // folded with foldCase
    bool onlyProblems_ = false;
};

// The text with its letters in lower case for a comparison without case: ASCII letters directly,
// other letters (ä, É) through the toolkit's Unicode tables.
std::string foldCase(const std::string& text);
// Whether an enabled target has a service whose newest result on the board is not Available, or
// is degraded.
bool hasProblem(const Target& target, const ResultBoard& board);
