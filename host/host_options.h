// What the command line asks of every host, whichever one runs the program.
#pragma once
#include <string>

struct HostOptions {
    std::string toneLogPath;  // empty: no tone log
};
