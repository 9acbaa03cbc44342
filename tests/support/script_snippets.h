// Pieces of scripts that many end-to-end tests share.
#pragma once
#include <string>

// Any key dismisses the title screen.
inline const std::string dismissTitle = "key Space\n";

// Opens the tool menu with the right button and releases it where `tool` and `ink` are chosen:
// every 10 pixel rows choose the next tool, the left half of the screen black ink.
inline std::string chooseTool(int tool, int ink = 1)
{
    const int x = ink ? 400 : 100;
    const int y = 10 * (tool - 1) + 5;
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown right\nup\n";
}

// A left click at (x, y): move there, press, release.
inline std::string clickAt(int x, int y)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown left\nup\n";
}
