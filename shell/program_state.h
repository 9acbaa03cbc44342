// The whole program's mutable state back to the start of a run, in one call: the test hooks
// off, no command line, AppState zeroed with its buffers erased, the crosshair not shown, and
// every service's state (see services/service_state.h). Tests start from it; a run starts so.
#pragma once

void resetProgramState();
