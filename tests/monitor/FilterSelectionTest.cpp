// The host list's place across a filter: what is selected and what is at the top before the first
// letter comes back when the filter is cleared; a host chosen while filtered wins.
#include "monitor/FilterSelection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One change of the filter: filteredBefore, selected and top describe the list as it stood,
// filteredAfter and shownAfter the list that follows, and select and topAfter what must be put
// back. An empty select or topAfter expects no host to be given back.
struct Step {
    bool filteredBefore;
    std::string selected; // selected in the rows shown before the step
    std::string top;
    bool filteredAfter;
    std::set<std::string> shownAfter;
    std::string select; // expected place
    std::string topAfter;
};

void run(const char* name, const std::vector<Step>& steps) {
    // One object lives through all steps, because a place noted in step 0 may only be given back
    // two steps later. The steps therefore have to chain: filteredAfter of one is filteredBefore
    // of the next.
    FilterSelection place;
    int n = 0;
    for (const Step& s : steps) {
        place.before(s.filteredBefore, s.selected, s.top);
        // The place is asked about hosts one by one through this callback; a host missing from
        // shownAfter counts as not shown.
        const auto got = place.after(s.filteredAfter,
                                     [&](const std::string& host) { return s.shownAfter.count(host) != 0; });
        EXPECT_EQ(got.select, s.select) << name << ", step " << n;
        EXPECT_EQ(got.top, s.topAfter) << name << ", step " << n;
        ++n;
    }
}

const std::set<std::string> kAll{"a", "b", "c", "d", "e"};

// The selected d is hidden by step 0, so nothing is selected while the filter stands. Clearing it
// gives d and c back, although the rows just before had no selection and a at the top.
TEST(FilterSelection, ClearingTheFilterGivesBackSelectionAndTop) {
    run("typed and cleared", {
                                 {false, "d", "c", true, {"a"}, "", ""},
                                 {true, "", "a", true, {"a", "e"}, "", ""},
                                 {true, "", "a", false, kAll, "d", "c"},
                             });
}

// The top stays empty as long as the filter is on, even when b returns in step 2. After clearing
// it is a, the top noted before the filter, not b, the top of the filtered rows.
TEST(FilterSelection, AHiddenSelectionComesBackWhenTheFilterShowsItAgain) {
    run("narrowed and widened", {
                                    {false, "b", "a", true, {"b", "c"}, "b", ""},
                                    {true, "b", "b", true, {"c"}, "", ""},
                                    {true, "", "c", true, {"b", "c"}, "b", ""},
                                    {true, "b", "b", false, kAll, "b", "a"},
                                });
}

// Choosing e replaces the remembered d, and the old top c is dropped with it, so step 1 expects an
// empty top. Step 3 gets e and d back, the place noted when the second filter began.
TEST(FilterSelection, AHostChosenWhileFilteredIsKeptAndOnlyShown) {
    run("chosen in the filtered list", {
                                           {false, "d", "c", true, {"a", "e"}, "", ""},
                                           {true, "e", "a", false, kAll, "e", ""},
                                           // Unfiltered again, the next filter starts from there.
                                           {false, "e", "d", true, {"a"}, "", ""},
                                           {true, "", "a", false, kAll, "e", "d"},
                                       });
}

TEST(FilterSelection, NothingSelectedAndHostsGoneMeanNoPlace) {
    run("no selection", {
                            {false, "", "", true, {"a"}, "", ""},
                            {true, "", "a", false, kAll, "", ""},
                        });
    // Both d and c are gone from the unfiltered rows when the filter is cleared, so neither may be
    // given back.
    run("hosts deleted meanwhile", {
                                       {false, "d", "c", true, {"a"}, "", ""},
                                       {true, "", "a", false, {"a", "b"}, "", ""},
                                   });
}

} // namespace
