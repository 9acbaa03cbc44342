// The tone log: every entry appended to the tone queue, one line each, "tone HZ TICKS" or
// "rest TICKS". Lines are gathered in a buffer of 64 KB and written out when it fills, when the
// run ends (on every path: quit, error, stall, a failed script) and when the log goes. An empty
// path keeps no log; a file that cannot be created, or is no regular file (opened without waiting),
// throws std::runtime_error naming it; a write that fails (a full disk) is remembered and reported
// by finish.
#pragma once
#include <string>

#include "base/host.h"

class ToneLog {
public:
    explicit ToneLog(const std::string& path);
    ~ToneLog();
    ToneLog(const ToneLog&) = delete;
    ToneLog& operator=(const ToneLog&) = delete;

    void write(const ToneEntry& entry);
    // Writes out what is buffered and closes the file; false when any write failed.
    bool finish();
    const std::string& path() const { return path_; }

private:
    void writeOut();

    std::string path_;
    int descriptor_ = -1;
    std::string buffer_;
    bool failed_ = false;
};

// The log of the running program, if it keeps one, so that the end of the run can finish it.
ToneLog* runningToneLog();

std::string toneLogLine(const ToneEntry& entry);
