// Scripts of mouse and key events, one event per line, read from a file. A malformed script is
// refused with ScriptError, whose message names the file, the line and the problem.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ScriptEventKind { Move, Down, Up, Hold, Key, Dump };

struct ScriptEvent {
    ScriptEventKind kind;
    int line;          // line number in the script, from 1
    int x = 0;         // Move
    int y = 0;         // Move
    int buttons = 0;   // Down, Up (Up with 0 releases all)
    int count = 0;     // Hold
    std::string key;   // Key: one byte, or a zero byte and a scan code
    std::string path;  // Dump
};

struct Script {
    std::string path;
    std::vector<ScriptEvent> events;
};

Script parseScript(const std::string& text, const std::string& path);
Script readScriptFile(const std::string& path);
