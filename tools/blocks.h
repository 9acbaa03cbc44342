// Block tools: select a rectangle, pick it up, carry it and stamp it, opaque (cut) or
// transparent (copy). Enlarging the block buffers can raise error 7; a block too large to
// carry raises error 5 at its first movement.
#pragma once
#include "base/screen_geometry.h"

ScreenRect selectBlock();
void runCutBlit();
void runCopyBlit();
