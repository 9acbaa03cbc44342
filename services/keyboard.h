// Keyboard and pacing services. readKey never waits: it returns "" when no key is waiting, one
// byte for an ordinary key, or a zero byte and the scan code for an extended key. pauseSteps is
// the program's short pause, counted in steps of an empty loop.
#pragma once
#include <string>

std::string readKey();
void pauseSteps(int steps);
