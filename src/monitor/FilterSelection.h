#pragma once

#include <functional>
#include <string>

// Keeps the host list's place across a filter: the host selected and the host at the top of the
// view before the first letter was typed come back when the filter is cleared, so a quick search
// does not lose the user's place. A host chosen while the list was filtered is kept instead (the
// view then only scrolls as far as needed to show it). A selected host the filter hides is
// selected again as soon as a later filter shows it.
class FilterSelection {
public:
    // Where the list is to go after its rows were made for the new filter.
    struct Place {
        std::string select; // the host to select; empty: no selection
        std::string top;    // the host to put at the top of the view; empty: only show `select`
    };

    // Before the rows are made anew: whether a filter was applied to the rows shown now, and the
    // host selected and the host at the top of them.
    void before(bool filtered, const std::string& selected, const std::string& top);
    // After the rows were made for the new filter: whether it filters, and whether a host has a
    // row now.
    Place after(bool filtered, const std::function<bool(const std::string&)>& shown);

    const std::string& kept() const { return wanted_; }

private:
    std::string wanted_; // the host to select when it is shown
    std::string top_;    // the top host from before the filter, while the user chose nothing else
};
