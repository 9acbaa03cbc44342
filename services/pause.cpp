#include "services/pause.h"

#include "services/host_link.h"

void pauseSteps(PauseKind kind, int steps) { host().pauseSteps(kind, steps); }
