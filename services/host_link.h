// The host the services talk to. The program binds it once at start; only services/ calls it.
#pragma once

class Host;

void bindHost(Host& host);
Host& host();

// Counts the bindings so far: a service that hands state to the host can tell a newly bound
// host from the previous one even when both live at the same address.
unsigned hostBinding();
