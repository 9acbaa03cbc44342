// Scripts of mouse and key events, one event per line, read from a file or a text as they are
// played, so that memory does not grow with the script's length. A malformed line is refused
// when it is reached with ScriptError, whose message names the file, the line and the problem;
// so is a line longer than 65,536 bytes, and a script that is not a regular file when opened.
#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Pointer: a move, a release and a press together on one line, seen by one poll as one change.
enum class ScriptEventKind { Move, Down, Up, Pointer, Hold, Key, Dump };

struct ScriptEvent {
    ScriptEventKind kind;
    int line;            // line number in the script, from 1
    int x = 0;           // Move, Pointer
    int y = 0;           // Move, Pointer
    int buttons = 0;     // Down, Up (Up with 0 releases all); Pointer: those pressed
    int released = 0;    // Pointer: those released first
    bool moves = false;  // Pointer: whether it moves first
    int count = 0;       // Hold
    std::string key;     // Key: one byte, or a zero byte and a scan code
    std::string path;    // Dump
};

// Where a script's lines come from; nextLine gives false at the end.
class ScriptLines {
public:
    virtual ~ScriptLines() = default;
    virtual bool nextLine(std::string& line) = 0;
};

inline constexpr std::size_t longestScriptLine = 65536;

class Script {
public:
    Script(std::unique_ptr<ScriptLines> lines, std::string path);

    const std::string& path() const { return path_; }
    // The next event, or nothing after the last; throws ScriptError for a bad line.
    std::optional<ScriptEvent> nextEvent();

private:
    std::unique_ptr<ScriptLines> lines_;
    std::string path_;
    int lineNumber_ = 0;
    std::deque<ScriptEvent> pending_;  // the rest of the events of the line read last
};

Script parseScript(const std::string& text, const std::string& path);
// Throws ScriptError "PATH: cannot read the script" for a file that cannot be opened or is not
// a regular file (opened without waiting, so a pipe does not hold the program up).
Script readScriptFile(const std::string& path);

// Every event of a script at once, for tests and tools that look at a whole script.
std::vector<ScriptEvent> allEvents(Script script);
