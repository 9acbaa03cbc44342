// Typed input on the graphics screen: a line editor at the text cursor with overwrite and insert
// modes, the editing keys, a 255-character limit (a beep for each key beyond it) and Ctrl+C, which
// prints "*Break*" and ends the run with exit status 1 (ProgramExit).
#pragma once
#include <string>

std::string inputValue();  // "? ", a typed line, one value (empty when cancelled)
std::string inputLine();   // a typed line as typed
