// The keyboard service. readKey never waits: it returns "" when no key is waiting, one byte for
// an ordinary key, or a zero byte and the scan code for an extended key.
#pragma once
#include <string>

std::string readKey();
