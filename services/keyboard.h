// The keyboard service. readKey never waits: it returns "" when no key is waiting, one byte for
// an ordinary key, or a zero byte and the scan code for an extended key. showKeyWait tells the
// host what the reads that follow are for.
#pragma once
#include <string>

#include "base/host.h"

// The bytes of the keys the program reacts to by name.
namespace key {
inline constexpr char ctrlC = 3;
inline constexpr char backspace = 8;
inline constexpr char tab = 9;
inline constexpr char enter = 13;
inline constexpr char esc = 27;
}  // namespace key

std::string readKey();
void showKeyWait(KeyWait wait);
