#include "services/dropped_files.h"

#include "base/host.h"
#include "services/host_link.h"

std::string takeDroppedFile() { return host().takeDroppedFile(); }
