// Scripts of mouse and key events, one event per line, read from a file or a text as they are
// played, each line looked at where it was read, so that neither memory nor allocations grow with
// the script or its lines. A malformed line is refused when it is reached with ScriptError, whose
// message names the file, the line and the problem with control bytes escaped; so is a line the
// moment it passes 65,536 bytes, and a script that is not a regular file when opened.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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
    // Where the event is in the script: the byte offset of its line, and for a key of a type line
    // how many of the line's keys come before it.
    std::uint64_t lineOffset = 0;
    std::size_t keysBefore = 0;
};

inline constexpr std::size_t longestScriptLine = 65536;

// Where a script's lines come from. nextLine gives false at the end, or a view of the next line
// (without its line end) that lasts until the next call: one byte longer than longestScriptLine
// for a line that is longer, whose rest is then skipped.
class ScriptLines {
public:
    virtual ~ScriptLines() = default;
    virtual bool nextLine(std::string_view& line) = 0;
    virtual std::uint64_t lineOffset() const = 0;              // of the line nextLine gave last
    virtual void seek(std::uint64_t lineOffset) = 0;           // the next line begins there
    virtual std::unique_ptr<ScriptLines> another() const = 0;  // the same lines, read apart
};

class Script {
public:
    Script(std::unique_ptr<ScriptLines> lines, std::string path);

    const std::string& path() const { return path_; }
    // The next event, or nothing after the last; throws ScriptError for a bad line.
    std::optional<ScriptEvent> nextEvent();
    // The same without an exception: true with the next event in `event`; false at the end, or
    // with the ScriptError's text in `problem` for a bad line.
    bool take(ScriptEvent& event, std::string& problem);
    // A second reader of the same script, whose next event is `event` (one this script gave).
    Script readerFrom(const ScriptEvent& event) const;
    // The next event is `event` again (one this script or its source gave).
    void moveTo(const ScriptEvent& event);

private:
    bool readLine(ScriptEvent& event, std::string_view& typed, std::string& problem);

    std::unique_ptr<ScriptLines> lines_;
    std::string path_;
    int lineNumber_ = 0;
    std::string_view line_;      // the line read last
    std::string_view typeText_;  // the keys of a type line not given yet, in line_
    std::size_t typeKeysGiven_ = 0;
    std::size_t keysToSkip_ = 0;  // of the next type line, after a moveTo
};

Script parseScript(const std::string& text, const std::string& path);
// Throws ScriptError "PATH: cannot read the script" for a file that cannot be opened or is not
// a regular file (opened without waiting, so a pipe does not hold the program up).
Script readScriptFile(const std::string& path);

// Every event of a script at once, for tests and tools that look at a whole script.
std::vector<ScriptEvent> allEvents(Script script);

// The text with every control byte (below 32, and 127) written as \xHH, so that a line from a
// script cannot drive the terminal it is shown on.
std::string escapedControlBytes(std::string_view text);
