#include "services/title_bar.h"

#include "host/host.h"
#include "services/host_link.h"

void showStatusText(std::string_view text) { host().showStatus(text); }
