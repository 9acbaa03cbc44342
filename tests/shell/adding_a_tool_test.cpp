// The README's "Adding a tool", followed: a dot tool takes row 13 of a table of the test's own,
// and a script chooses it from the menu and clicks with it.
#include <gtest/gtest.h>

#include <vector>

#include "base/display_memory.h"
#include "hosts/headless_host.h"
#include "services/host_link.h"
#include "services/raster_screen.h"
#include "shell/startup.h"
#include "shell/tool_table.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

// A 3 x 3 dot in the ink at the pointer, then the pointer followed until the button is let go.
void dotTool()
{
    fillBox(app.cursorX - 1, app.cursorY - 1, app.cursorX + 1, app.cursorY + 1, app.ink);
    do {
        drawCrosshair();
        pollCursor();
        removeCrosshair();
    } while (app.buttons != 0);
}

std::vector<ToolEntry> tableWithDot()
{
    std::vector<ToolEntry> table(programToolTable().begin(), programToolTable().end());
    table[12] = {13, "13. Dot", dotTool};
    return table;
}

void runScript(const std::string& script)
{
    auto host = makeHeadlessHost(parseScript(script, "dot.txt"), {});
    bindHost(*host);
    try {
        startUp();
    } catch (const ProgramExit&) {
    }
}

using AddingATool = FreshProgramTest;

TEST_F(AddingATool, AToolInTheTablesRowIsShownInTheMenuAndRunsFromAScript)
{
    const std::vector<ToolEntry> table = tableWithDot();
    useToolTable(table);
    TempFolder folder;
    const std::string menuDump = folder.file("menu.dump");
    runScript(dismissTitle + "move 400 125\ndown right\ndump " + menuDump + "\nup\n" + clickAt(100, 50) +
              "move 300 150\ndump " + folder.file("end.dump") + "\n");

    // Row n's label is printed in text row n + 5 from column 60: pixels (472, 136) for row 13.
    EXPECT_TRUE(regionIs(dumpedScreen(menuDump), 472, 136, textRows("13. Dot")));
    EXPECT_TRUE(regionIs(dumpedScreen(folder.file("end.dump")), 98, 48,
                         {
                             ".....",
                             ".###.",
                             ".###.",
                             ".###.",
                             ".....",
                         }));
}

TEST_F(AddingATool, ANumberTheTableDoesNotHoldHasNoMenuRowToChoose)
{
    const std::vector<ToolEntry> table = tableWithDot();
    useToolTable(table);
    EXPECT_EQ(toolLabel(13), "13. Dot");
    EXPECT_EQ(toolLabel(wipeTool), "");
    EXPECT_THROW(chooseTool(wipeTool), std::invalid_argument);
}

}  // namespace
