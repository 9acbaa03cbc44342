#include "services/host_link.h"

#include <stdexcept>

namespace {
Host* boundHost = nullptr;
}

void bindHost(Host& host) { boundHost = &host; }

Host& host()
{
    if (!boundHost) throw std::logic_error("no host is bound");
    return *boundHost;
}
