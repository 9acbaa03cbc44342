// A random but valid session for the program: a script of menu choices and gestures for every
// tool, typed text with editing keys, answers, loads and saves in the working folder, undo and
// clear, made from a seed. Alongside it, what the session must leave: the errors it provokes on
// purpose (each with the dump of its error screen), the unseen tails of display memory at the end,
// and the picture files it saves.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/display_memory.h"

// Bytes 8000 .. 8191 and 16192 .. 16383 of display memory, which the screen does not show.
using UnseenTails = std::array<std::uint8_t, 384>;
UnseenTails tailsOf(const DisplayMemory& memory);

struct ProvokedError {
    int number;
    std::string dumpName;  // the screen while the error shows
};

struct RandomSession {
    std::string script;
    long events = 0;
    std::vector<ProvokedError> errors;
    UnseenTails finalTails{};
    std::map<std::string, UnseenTails> savedPictures;  // file name -> the tails it holds
    std::string endDumpName;                           // dumped by the session's last event
};

// Files the session expects in its folder before it starts.
struct SessionFolder {
    std::map<std::string, std::string> files;  // name -> bytes
    std::vector<std::string> folders;
    std::string startPicture;  // loaded from the command line
};

SessionFolder sessionFolder();
RandomSession randomSession(std::uint32_t seed, long events);
