// The Node build has no window: a run without --headless is refused as by a native build that
// cannot open one.
#include "hosts/window_loader.h"

std::unique_ptr<Host> openWindowHost(std::optional<Script>, const HostOptions&)
{
    throw HostUnavailable("zel: this build has no window; run it with --headless --script FILE");
}
