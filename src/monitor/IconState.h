#pragma once

// The overall monitoring state that the window and tray icons show as a coloured dot.
enum IconState : int {
    IconStateUnset = 0,   // nothing computed yet: the first computation always sets the icons
    IconStateNoData = 1,  // no enabled service has a known result: no dot
    IconStateAllGood = 2, // every known result of an enabled service is Available
    IconStateProblem = 3, // at least one is not
    IconStatePaused = 4,  // monitoring is stopped, whatever the results
    IconStateWarning = 5, // none fails, but at least one is degraded (answered, crossing a threshold)
};
