#include "services/keyboard.h"

#include "base/host.h"
#include "services/host_link.h"

std::string readKey() { return host().readKey(); }
void showKeyWait(KeyWait wait) { host().showKeyWait(wait); }
