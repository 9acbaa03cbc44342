// The whole program's mutable state back to the start of a run, in one call: the test hooks
// off, the program's tool table, AppState zeroed with its buffers erased, the crosshair not
// shown, the files layer's state (files/file_state.h) and every service's (services/
// service_state.h). Each mutable variable says where it is declared what resets it or why it is
// kept: the bound host, counts that only grow, and what lives only while an object or a call does.
// Tests start from it; a run starts so.
#pragma once

void resetProgramState();
