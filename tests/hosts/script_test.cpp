#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/key_names.h"
#include "hosts/script.h"
#include "tests/hosts/allocation_count.h"
#include "tests/support/zel_run.h"

namespace {

std::string extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// One event as a short text, so that whole scripts compare as lists.
std::string describe(const ScriptEvent& event)
{
    const std::string at = "@" + std::to_string(event.line);
    switch (event.kind) {
    case ScriptEventKind::Move: return "move " + std::to_string(event.x) + "," + std::to_string(event.y) + at;
    case ScriptEventKind::Down: return "down " + std::to_string(event.buttons) + at;
    case ScriptEventKind::Up: return "up " + std::to_string(event.buttons) + at;
    case ScriptEventKind::Pointer:
        return "pointer " + (event.moves ? std::to_string(event.x) + "," + std::to_string(event.y) : std::string("-")) +
               " up " + std::to_string(event.released) + " down " + std::to_string(event.buttons) + at;
    case ScriptEventKind::Hold: return "hold " + std::to_string(event.count) + at;
    case ScriptEventKind::Key: {
        std::string codes;
        for (const unsigned char c : event.key) codes += (codes.empty() ? "" : ",") + std::to_string(c);
        return "key " + codes + at;
    }
    case ScriptEventKind::Dump: return "dump [" + event.path + "]" + at;
    }
    return "?";
}

std::vector<std::string> parsed(const std::string& text)
{
    std::vector<std::string> result;
    for (const ScriptEvent& event : allEvents(parseScript(text, "s.txt"))) result.push_back(describe(event));
    return result;
}

TEST(ScriptParser, ReadsEveryKindOfLine)
{
    struct Case {
        std::string line;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"move 320 100", {"move 320,100@1"}},
        {"move -5 700", {"move -5,700@1"}},
        {"move -2147483648 2147483647", {"move -2147483648,2147483647@1"}},
        {"move -0 007", {"move 0,7@1"}},
        {"  move\t1   2  ", {"move 1,2@1"}},
        {"move 3 4\r", {"move 3,4@1"}},
        {"down left", {"down 1@1"}},
        {"down right", {"down 2@1"}},
        {"down middle", {"down 4@1"}},
        {"down left+right", {"down 3@1"}},
        {"up right+middle+left", {"up 7@1"}},
        {"up", {"up 0@1"}},
        // a move and button changes that one poll saw together
        {"move 5 6 down left", {"pointer 5,6 up 0 down 1@1"}},
        {"move 5 6 up", {"pointer 5,6 up 7 down 0@1"}},
        {"move 5 6 up right down left", {"pointer 5,6 up 2 down 1@1"}},
        {"up down right", {"pointer - up 7 down 2@1"}},
        {"up left down left+middle", {"pointer - up 1 down 5@1"}},
        {"move 5 6 up left", {"pointer 5,6 up 1 down 0@1"}},
        {"hold 1", {"hold 1@1"}},
        {"hold 25000", {"hold 25000@1"}},
        {"key a", {"key 97@1"}},
        {"key #", {"key 35@1"}},
        {"key Space", {"key 32@1"}},
        {"key Esc", {"key 27@1"}},
        {"key F10", {"key 0,68@1"}},
        {"key 0xE9", {"key 233@1"}},
        {"key 0x00", {"key 0@1"}},
        {"key 0x0085", {"key 0,133@1"}},
        {"key 0x41", {"key 65@1"}},
        {"type Hi", {"key 72@1", "key 105@1"}},
        {"type  a b ", {"key 32@1", "key 97@1", "key 32@1", "key 98@1", "key 32@1"}},
        {"type #", {"key 35@1"}},
        {"dump out.bin", {"dump [out.bin]@1"}},
        {"dump  my screen.bin  ", {"dump [my screen.bin]@1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.line), c.events) << c.line;
}

TEST(ScriptParser, SkipsBlankAndCommentLinesButCountsThem)
{
    EXPECT_EQ(parsed("# a comment\n\n   \n  # indented comment\nmove 1 2\r\n\nkey U\n"),
              (std::vector<std::string>{"move 1,2@5", "key 85@7"}));
    EXPECT_TRUE(parsed("").empty());
}

TEST(ScriptParser, RefusesMalformedLinesNamingFileLineAndProblem)
{
    struct Case {
        std::string line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"jump 1 2", "unknown command 'jump'"},
        {"Move 1 2", "unknown command 'Move'"},
        {"move 1", "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"},
        {"move 1 2 3", "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"},
        {"move 1 2 down left up", "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"},
        {"move 1 2 down", "expected move X Y, then optionally up [BUTTONS] and down BUTTONS"},
        {"move one 2", "X is not a whole number: 'one'"},
        {"move 1 2.5", "Y is not a whole number: '2.5'"},
        {"move 99999999999 0", "X is out of range: '99999999999'"},
        {"move 2147483648 0", "X is out of range: '2147483648'"},
        {"move 0 -2147483649", "Y is out of range: '-2147483649'"},
        {"move 99999999999x 0", "X is out of range: '99999999999x'"},
        {"move - 0", "X is not a whole number: '-'"},
        {"move +5 0", "X is not a whole number: '+5'"},
        {"move 5- 0", "X is not a whole number: '5-'"},
        {"down", "expected down BUTTONS, such as down left or down left+right"},
        {"down both", "unknown button 'both' (left, right or middle)"},
        {"down left+", "unknown button '' (left, right or middle)"},
        {"down left+left", "a button is named twice in 'left+left'"},
        {"up left right", "expected up or up BUTTONS, then optionally down BUTTONS"},
        {"down left move 1 2", "expected down BUTTONS, such as down left or down left+right"},
        {"hold", "expected hold N"},
        {"hold 0", "hold needs a count of at least 1"},
        {"hold -3", "hold needs a count of at least 1"},
        {"key", "expected key K"},
        {"key ab", "unknown key 'ab'"},
        {"key esc", "unknown key 'esc'"},
        {"key F11", "unknown key 'F11'"},
        {"key a b", "expected key K"},
        {"type", "expected type TEXT"},
        {"dump", "expected dump FILE"},
        {"dump   ", "expected dump FILE"},
        {std::string("dump a\0b.bin", 12), "dump FILE holds a zero byte"},
        {"key 0x0", "unknown key '0x0'"},
        {"key 0x4100", "unknown key '0x4100'"},
        {"key 0xG1", "unknown key '0xG1'"},
        {"key \x1b[2J", "unknown key '\\x1B[2J'"},
        {"move 1 \x7f", "Y is not a whole number: '\\x7F'"},
        {"wig\rgle\x01", "unknown command 'wig\\x0Dgle\\x01'"},
    };
    for (const Case& c : cases) {
        try {
            allEvents(parseScript("move 1 1\n\n" + c.line + "\nkey a\n", "dir/s.txt"));
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& error) {
            EXPECT_EQ(std::string(error.what()), "dir/s.txt:3: " + c.message) << c.line;
        }
    }
}

TEST(ScriptFile, ReadsAFileAndRefusesOneThatIsNotARegularFile)
{
    TempFolder folder;
    writeFileBytes(folder.file("good.txt"), "move 5 6\nkey Enter\n");
    Script script = readScriptFile(folder.file("good.txt"));
    EXPECT_EQ(script.path(), folder.file("good.txt"));
    const std::vector<ScriptEvent> events = allEvents(std::move(script));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].key, "\r");

    ASSERT_EQ(mkfifo(folder.file("pipe.txt").c_str(), 0600), 0);
    for (const std::string& path :
         {folder.file("missing.txt"), folder.path(), folder.file("pipe.txt"), std::string("/dev/zero")}) {
        try {
            readScriptFile(path);
            ADD_FAILURE() << "read " << path;
        } catch (const ScriptError& error) {
            EXPECT_EQ(std::string(error.what()), path + ": cannot read the script");
        }
    }
    try {
        readScriptFile(folder.file("\x1b]0;title\x07.txt"));
        ADD_FAILURE() << "read a missing file";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), folder.file("\\x1B]0;title\\x07.txt") + ": cannot read the script");
    }
}

// Bytes the process has read from files so far (Linux counts them for every read and pread).
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

TEST(ScriptFile, ALineWithoutEndIsRefusedOnceItPassesTheLimitWithoutReadingFurther)
{
    TempFolder folder;
    const std::string path = folder.file("endless.txt");
    writeFileBytes(path, "move 1 1\n");
    std::filesystem::resize_file(path, 3'000'000'000);  // 3 GB of zero bytes, no line end
    Script script = readScriptFile(path);
    ASSERT_TRUE(script.nextEvent());
    const std::uint64_t before = bytesReadSoFar();
    try {
        script.nextEvent();
        ADD_FAILURE() << "accepted the line";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), path + ":2: the line is longer than 65536 bytes");
    }
    EXPECT_LE(bytesReadSoFar() - before, 4 * longestScriptLine);
}

// Reading allocates for the script, not for its lines: a script ten times as long, of the same
// lines, takes exactly as many allocations (lines here are short enough for any string's own room).
TEST(ScriptFile, ReadingAllocatesNothingPerLine)
{
    const std::string block =
        "move 320 100\ndown left\nup\nhold 3\nkey Enter\ntype abcdefghi\n# a comment\n\n  key a\r\n";
    TempFolder folder;
    auto allocationsFor = [&](int blocks) {
        std::string text;
        for (int k = 0; k < blocks; ++k) text += block;
        writeFileBytes(folder.file("s.txt"), text);
        std::size_t events = 0;
        const AllocationCount count;
        {
            Script script = readScriptFile(folder.file("s.txt"));
            while (script.nextEvent()) ++events;
        }
        EXPECT_EQ(events, 15u * static_cast<std::size_t>(blocks));
        return count.sinceStart();
    };
    const std::size_t few = allocationsFor(2'000);  // 160 KB, over several blocks
    EXPECT_EQ(allocationsFor(20'000), few);
    EXPECT_GT(few, 0u) << "the allocations are not counted";
}

// Lines are read as the events are taken: a bad line is refused when it is reached, with the
// events before it given out first, and a line of any length takes no more than its limit.
TEST(ScriptFile, ABadLineIsRefusedWhenItIsReached)
{
    TempFolder folder;
    struct Case {
        std::string text;
        int eventsBefore;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"move 5 6\nkey Enter\nwiggle\nmove 1 1\n", 2, ":3: unknown command 'wiggle'"},
        {"# long\n" + std::string(200000, 'x') + "\nkey a\n", 0, ":2: the line is longer than 65536 bytes"},
        {"type " + std::string(65531, 'a') + "\n" + "type " + std::string(65532, 'a'), 65531,
         ":2: the line is longer than 65536 bytes"},
        {std::string(100000, '\0'), 0, ":1: the line is longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        writeFileBytes(folder.file("bad.txt"), c.text);
        Script script = readScriptFile(folder.file("bad.txt"));
        int taken = 0;
        try {
            while (script.nextEvent()) ++taken;
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const ScriptError& error) {
            EXPECT_EQ(std::string(error.what()), folder.file("bad.txt") + c.message);
        }
        EXPECT_EQ(taken, c.eventsBefore) << c.message;
    }
}

TEST(KeyNames, GiveTheKeyboardCodes)
{
    struct Case {
        std::string name;
        std::string code;
    };
    std::vector<Case> cases = {
        {"Space", " "},
        {"Esc", "\x1b"},
        {"Enter", "\r"},
        {"Backspace", "\b"},
        {"Tab", "\t"},
        {"CtrlC", "\x03"},
        {"Up", extended(72)},
        {"Down", extended(80)},
        {"Left", extended(75)},
        {"Right", extended(77)},
        {"Home", extended(71)},
        {"End", extended(79)},
        {"Ins", extended(82)},
        {"Del", extended(83)},
        {"CtrlLeft", extended(115)},
        {"CtrlRight", extended(116)},
        {"CtrlEnd", extended(117)},
        {"CtrlHome", extended(119)},
    };
    for (int n = 1; n <= 10; ++n) cases.push_back({"F" + std::to_string(n), extended(58 + n)});

    for (const Case& c : cases) {
        EXPECT_EQ(namedKeyCode(c.name), c.code) << c.name;
        EXPECT_EQ(allEvents(parseScript("key " + c.name, "s.txt")).at(0).key, c.code) << c.name;
    }
    EXPECT_EQ(namedKeys().size(), cases.size()) << "every named key is checked above";
    EXPECT_FALSE(namedKeyCode("F0"));
    EXPECT_FALSE(namedKeyCode(""));
}

}  // namespace
