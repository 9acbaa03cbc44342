// The shell's procedures: start-up, the main loop, the tool menu, title, wipe, quit and the
// error recovery screen. A failure that the recovery screen cannot show stops the program with a
// console line and exit status 1.
#pragma once
#include <string_view>

void startUp();
void initScreen();
void mainLoop();
void handleMouseEvent();
void runToolMenu();
void showTitle();
void wipeScreen();
[[noreturn]] void quitProgram();
void recoverFromError(int number);

// Reads keys until one comes; the key is consumed and ignored.
void waitForAnyKey();
// Writes "zel: " and the message to the console, leaves the graphics mode if it was set and
// ends the run with exit status 1.
[[noreturn]] void stopProgram(std::string_view message);
