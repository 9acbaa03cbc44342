// The shell's procedures: start-up, the main loop, the tool menu, title, wipe, quit and the
// error recovery screen.
#pragma once

void startUp();
void initScreen();
void mainLoop();
void handleMouseEvent();
void runToolMenu();
void showTitle();
void wipeScreen();
[[noreturn]] void quitProgram();
void recoverFromError(int number);
