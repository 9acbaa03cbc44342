// Picture files the user dropped on the window, one at a time in the order dropped. A host
// without a window has none. Nothing here fails.
#pragma once
#include <string>

// The next dropped file's path, or "" when none waits.
std::string takeDroppedFile();
