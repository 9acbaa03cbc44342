// The main loop: Esc quits (after the pass that read it), "U" undoes, "C" wipes, and a moved
// mouse or a pressed button runs the tool menu (right button alone) or the dispatcher (left
// button alone) between removing and redrawing the crosshair; a picture file dropped on the
// window is loaded as Load loads one. Returns only by ProgramExit.
#pragma once

[[noreturn]] void mainLoop();
// One mouse event of the main loop, for the cursor and buttons just polled.
void handleMouseEvent();
// The next dropped file, if any: an undo snapshot, then the file loaded (a PNG imported).
void loadDroppedPicture();
