// The main loop: Esc quits (after the pass that read it), "U" undoes, "C" wipes, and a moved
// mouse or a pressed button runs the tool menu (right button alone) or the dispatcher (left
// button alone) between removing and redrawing the crosshair. Returns only by ProgramExit.
#pragma once

[[noreturn]] void mainLoop();
// One mouse event of the main loop, for the cursor and buttons just polled.
void handleMouseEvent();
