// The state the services keep between calls, all of it, back to the start of a run: display
// memory black, the text cursor home, text mode, the tone queue empty and the player at its
// defaults, the random sequence at its first value, the fill's span store and the image memory
// budget at their defaults, the fill's span storage given back. Buffers already dimensioned keep
// their storage.
#pragma once

void resetServices();
