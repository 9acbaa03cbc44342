// The console beside the graphics screen: one line of text for messages that outlive the
// picture (a failure that stops the program). Nothing here fails.
#pragma once
#include <string_view>

void writeConsoleLine(std::string_view text);
