// Pieces of scripts that many end-to-end tests share.
#pragma once
#include <stdexcept>
#include <string>

#include "shell/tool_table.h"

// Any key dismisses the title screen.
inline const std::string dismissTitle = "key Space\n";

// Opens the tool menu with the right button and releases it where `tool` and `ink` are chosen:
// every 10 pixel rows choose the next tool, the left half of the screen black ink. Only a tool
// with a row in the table in use can be chosen so.
inline std::string chooseTool(int tool, int ink = 1)
{
    if (toolLabel(tool).empty()) throw std::invalid_argument("tool " + std::to_string(tool) + " has no menu row");
    const int x = ink ? 400 : 100;
    const int y = 10 * (tool - 1) + 5;
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown right\nup\n";
}

// A left click at (x, y): move there, press, release.
inline std::string clickAt(int x, int y)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown left\nup\n";
}
