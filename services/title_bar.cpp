#include "services/title_bar.h"

#include "base/host.h"
#include "services/host_link.h"

void showStatusText(std::string_view text) { host().showStatus(text); }
