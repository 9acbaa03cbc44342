// The text beside the picture, in a window's title bar: the host shows it outside the screen,
// and a host without one ignores it. Nothing here fails.
#pragma once
#include <string_view>

void showStatusText(std::string_view text);
