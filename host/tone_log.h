// The tone log: every entry appended to the tone queue, one line each, "tone HZ TICKS" or
// "rest TICKS", written as it is appended so that cues can be checked from outside. An empty
// path keeps no log; a file that cannot be created throws std::runtime_error naming it.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "host/host.h"

class ToneLog {
public:
    explicit ToneLog(const std::string& path);
    void write(const ToneEntry& entry);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

std::string toneLogLine(const ToneEntry& entry);
