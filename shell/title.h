// The texts of the title screen: five rows printed from text row 2, column 2 inside a frame,
// and the prompt on row 25. The credit lines are at most 21 characters so they end left of it.
#pragma once
#include <array>
#include <string_view>

#include "services/text_layer.h"

inline constexpr int titleFirstRow = 2;
inline constexpr int titleColumn = 2;
// One line of the title a line.
// clang-format off
inline constexpr std::array<std::string_view, 5> titleRows{
    "'ZEL' Computer Art",
    "   Package v1.0",
    "   Written by the",
    "   ZEL developers",
    "   in C++20, 2026",
};
// clang-format on
inline constexpr int titlePromptRow = textGridRows;
inline constexpr int titlePromptColumn = 28;
inline constexpr std::string_view titlePrompt = "Press [Any] Key to Continue...";

// The title screen: the framed credits, their 100 inverted copies, the prompt, a key to go on and
// the wipe.
void showTitle();
// The interlaced wipe to black with its cue (tool 21, key "C").
void wipeScreen();
// The quit cue three times, the wipe, back to text mode, exit status 0 (ProgramExit).
[[noreturn]] void quitProgram();
// Reads keys until one comes; the key is consumed and ignored.
void waitForAnyKey();
