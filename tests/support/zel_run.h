// Runs the real program headless on a script, as a separate process, and collects what it left:
// the exit status, the dumped display memory, the tone log and the console output. When the
// environment names a command in ZEL_RUN_WRAPPER (words split at blanks), the program runs under it.
#pragma once
#include <string>
#include <vector>

#include "base/display_memory.h"

struct ZelRun {
    int exitStatus = -1;
    DisplayMemory screen{};  // display memory at the end, crosshair removed
    bool screenDumped = false;
    std::string toneLog;  // one line per queued entry: "tone HZ TICKS" or "rest TICKS"
    std::string output;   // standard output and standard error together
};

// A folder of its own for one test, removed when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// Starts `args` (the program found on PATH when not a path) in `folder`, standard input from
// /dev/null, standard output and error into `outputPath`; `passedDescriptor`, unless -1, becomes
// the child's descriptor 3. Returns the process id; throws std::runtime_error when it cannot start.
int startProcess(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
                 int passedDescriptor = -1);

// Runs `zel --headless --script SCRIPT --dump-screen ... --tone-log ... ARGS...` in `folder`.
ZelRun runZel(const std::string& script, const std::vector<std::string>& args = {}, const TempFolder* folder = nullptr);

// Runs the program with exactly these arguments (no script is added).
ZelRun runZelWith(const std::vector<std::string>& args, const TempFolder* folder = nullptr);
