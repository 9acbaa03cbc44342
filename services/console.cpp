#include "services/console.h"

#include "host/host.h"
#include "services/host_link.h"

void writeConsoleLine(std::string_view text) { host().consoleLine(text); }
