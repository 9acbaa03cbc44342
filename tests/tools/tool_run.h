// End-to-end runs of one tool: the program starts on a given picture (loaded from the command
// line after the title), plays a script of events, and leaves its final screen and any screens
// the script dumped along the way.
#pragma once
#include <string>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

inline DisplayMemory blankScreen() { return DisplayMemory{}; }

struct ToolRun {
    ZelRun run;
    TempFolder folder;
    DisplayMemory dumped(const std::string& name) const { return dumpedScreen(folder.file(name)); }
};

// Runs the program with `start` loaded from the command line (none when it is blank) and the
// title dismissed, then `events`; `args` are options put on the command line before the picture.
inline void runTool(ToolRun& result, const DisplayMemory& start, const std::string& events,
                    std::vector<std::string> args = {})
{
    if (start != blankScreen()) {
        writeFileBytes(result.folder.file("START.PIC"), pictureFileOf(start));
        args.emplace_back("START.PIC");
    }
    result.run = runZel(dismissTitle + events, args, &result.folder);
    ASSERT_EQ(result.run.exitStatus, 0) << result.run.output;
    ASSERT_TRUE(result.run.screenDumped) << result.run.output;
}
