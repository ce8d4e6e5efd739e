#include "monitor/FilterSelection.h"

void FilterSelection::before(bool filtered, const std::string& selected, const std::string& top) {
    if (!filtered) {
        // The whole list is shown: its place is what a filter must give back.
        wanted_ = selected;
        top_ = top;
    } else if (!selected.empty() && selected != wanted_) {
        // Chosen in the filtered list: that host is the place now.
        wanted_ = selected;
        top_.clear();
    }
}

FilterSelection::Place FilterSelection::after(bool filtered,
                                              const std::function<bool(const std::string&)>& shown) {
    Place place;
    if (!wanted_.empty() && shown(wanted_)) {
        place.select = wanted_;
    }
    if (!filtered) {
        if (!top_.empty() && shown(top_)) {
            place.top = top_;
        }
        // Unfiltered, the list is its own memory again.
        top_.clear();
    }
    return place;
}
