// The program's short pauses, counted in steps of an empty loop (100, 500 or 1,000); the host
// gives each step its real-time length.
#pragma once

void pauseSteps(int steps);
