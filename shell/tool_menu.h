// The tool menu on the right of the screen while the right button is held: the pointer's height
// chooses one of the twenty rows of the tool table, its horizontal half the ink. The screen under the panel is put
// back when the button is released. Failures are those of the image buffers (error 7).
#pragma once

void runToolMenu();
