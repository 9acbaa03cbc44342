// Start-up and the error trap: the buffers and defaults, the mouse, the graphics mode with the
// title, the first undo snapshot and the command-line picture, then the main loop under the trap.
// A failure before the graphics mode is set, or one the recovery screen cannot show, stops the
// program with a console line and exit status 1 (ProgramExit).
#pragma once
#include <string_view>

// Runs the whole program; returns only by ProgramExit.
[[noreturn]] void startUp();
// The graphics mode, the title, the first undo snapshot and the crosshair.
void initScreen();
// Writes "zel: " and the message to the console, leaves the graphics mode if it was set and
// ends the run with exit status 1.
[[noreturn]] void stopProgram(std::string_view message);
