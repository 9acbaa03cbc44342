// The dispatcher: a whole-screen snapshot into undoBuffer, then the current tool; and undo,
// which puts the snapshot back with its message and cue.
#pragma once

void dispatchTool();
void undoLastAction();
