// The program's short pauses, counted in steps of an empty loop (100, 500 or 1,000) and named by
// what they are for; the host gives each its real-time length. Nothing here fails.
#pragma once
#include "base/host.h"

void pauseSteps(PauseKind kind, int steps);
