// The real-time length of one step of the program's named pauses, the same in every host that
// keeps them by the clock. Lengths are microseconds; nothing here fails.
#pragma once
#include <chrono>

#include "base/host.h"

// `repeating`: a tile toggle that follows one while the button stayed down.
constexpr std::chrono::microseconds pauseStepLength(PauseKind kind, bool repeating)
{
    using std::chrono::microseconds;
    switch (kind) {
    case PauseKind::WipeSweep:                                // 500 steps: a tenth of a second between the sweeps
    case PauseKind::BlockStamped: return microseconds(200);   // 1,000 or 500 steps: the stamped block shows briefly
    case PauseKind::RefusalShown: return microseconds(3000);  // 500 steps: a second and a half to read the message
    case PauseKind::TileToggled:
        // 100 steps: longer than an ordinary click, then a toggle every 0.15 s while the button stays down
        return repeating ? microseconds(1500) : microseconds(4000);
    }
    return microseconds(200);
}
