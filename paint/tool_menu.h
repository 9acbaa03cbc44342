// The tool menu on the right of the screen while the right button is held: the pointer's height
// chooses one of twenty tools, its horizontal half the ink. The screen under the panel is put
// back when the button is released. Failures are those of the image buffers (error 7).
#pragma once
#include <string_view>

void runToolMenu();

// The menu label of tool 1 .. 20 as printed (" 9. Circle"); empty for any other number.
std::string_view toolLabel(int tool);
