#include "services/console.h"

#include "base/host.h"
#include "services/host_link.h"

void writeConsoleLine(std::string_view text) { host().consoleLine(text); }
