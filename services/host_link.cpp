#include "services/host_link.h"

#include <stdexcept>

namespace {
// The host is bound by whoever made it (the program at its start, a test's fixture when it is
// made), and the count only grows, so that a new binding is never taken for an old one.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): kept: bound by its maker; a count only grows
Host* boundHost = nullptr;
unsigned bindings = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
}  // namespace

void bindHost(Host& host)
{
    boundHost = &host;
    ++bindings;
}

unsigned hostBinding() { return bindings; }

Host& host()
{
    if (!boundHost) throw std::logic_error("no host is bound");
    return *boundHost;
}
