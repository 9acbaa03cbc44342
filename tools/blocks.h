// Block tools: select a rectangle, pick it up, carry it and stamp it, opaque (cut) or
// transparent (copy). Enlarging the block buffers can raise error 7; a block too large to
// carry raises error 5 at its first movement.
#pragma once

struct BlockSelection {
    int left;
    int top;
    int right;
    int bottom;
};

BlockSelection selectBlock();
void runCutBlit();
void runCopyBlit();
