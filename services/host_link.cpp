#include "services/host_link.h"

#include <stdexcept>

namespace {
Host* boundHost = nullptr;
unsigned bindings = 0;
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
