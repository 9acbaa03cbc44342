// The error recovery screen: the error's number and the explanation rows, a key to go on, the
// wipe, and the undo snapshot put back. A failure while it runs stops the program (exit 1).
#pragma once

void recoverFromError(int number);
