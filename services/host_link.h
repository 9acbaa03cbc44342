// The host the services talk to. The program binds it once at start; only services/ calls it.
#pragma once

class Host;

void bindHost(Host& host);
Host& host();
