#include "services/pause.h"

#include "host/host.h"
#include "services/host_link.h"

void pauseSteps(int steps) { host().pauseSteps(steps); }
