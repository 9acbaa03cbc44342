// End-to-end runs of one tool: the program starts on a given picture (loaded from the command
// line after the title), plays a script of events, and leaves its final screen and any screens
// the script dumped along the way. Pictures are built pixel by pixel with plain loops.
#pragma once
#include <functional>
#include <string>

#include "services/text_layer.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

inline DisplayMemory blankScreen() { return DisplayMemory{}; }

// Every pixel (x, y) with left <= x <= right and top <= y <= bottom for which `white` holds
// becomes white, the others of the rectangle black.
inline void paintRect(DisplayMemory& memory, int left, int top, int right, int bottom,
                      const std::function<bool(int, int)>& white)
{
    for (int y = std::max(top, 0); y <= std::min(bottom, screenHeight - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, screenWidth - 1); ++x)
            setPixelOf(memory, x, y, white(x, y));
}

inline void fillRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour)
{
    paintRect(memory, left, top, right, bottom, [colour](int, int) { return colour != 0; });
}

inline void outlineRect(DisplayMemory& memory, int left, int top, int right, int bottom, int colour)
{
    fillRect(memory, left, top, right, top, colour);
    fillRect(memory, left, bottom, right, bottom, colour);
    fillRect(memory, left, top, left, bottom, colour);
    fillRect(memory, right, top, right, bottom, colour);
}

// The rows of `text` as printed in 8 x 8 cells: the glyph table, one character after another.
inline std::vector<std::string> textRows(const std::string& text)
{
    std::vector<std::string> rows(8);
    for (const char c : text)
        for (int fr = 0; fr < 8; ++fr)
            for (int fc = 0; fc < 8; ++fc) rows[fr] += (glyph(static_cast<unsigned char>(c))[fr] >> (7 - fc)) & 1 ? '#' : '.';
    return rows;
}

struct ToolRun {
    ZelRun run;
    TempFolder folder;
    DisplayMemory dumped(const std::string& name) const
    {
        DisplayMemory memory{};
        const std::string bytes = readFileBytes(folder.file(name));
        EXPECT_EQ(bytes.size(), memory.size()) << "no screen dumped as " << name;
        std::copy_n(bytes.begin(), std::min(bytes.size(), memory.size()), memory.begin());
        return memory;
    }
};

// Runs the program with `start` loaded from the command line (none when it is blank) and the
// title dismissed, then `events`; `args` are options put on the command line before the picture.
inline void runTool(ToolRun& result, const DisplayMemory& start, const std::string& events,
                    std::vector<std::string> args = {})
{
    if (start != blankScreen()) {
        const std::string header{'\xFD', '\x00', '\xB8', '\x00', '\x00', '\x00', '\x40'};
        writeFileBytes(result.folder.file("START.PIC"), header + std::string(start.begin(), start.end()));
        args.push_back("START.PIC");
    }
    result.run = runZel(dismissTitle + events, args, &result.folder);
    ASSERT_EQ(result.run.exitStatus, 0) << result.run.output;
    ASSERT_TRUE(result.run.screenDumped) << result.run.output;
}
