#include "shell/tool_table.h"

#include <algorithm>
#include <array>

#include "files/load.h"
#include "files/save.h"
#include "shell/title.h"
#include "tools/airbrush.h"
#include "tools/blocks.h"
#include "tools/circles.h"
#include "tools/fills.h"
#include "tools/freehand.h"
#include "tools/lines.h"
#include "tools/pixel_editor.h"
#include "tools/rectangles.h"
#include "tools/text_tool.h"
#include "tools/tile_editor.h"

namespace {

constexpr std::array<ToolEntry, 21> programTools{{
    {1, " 1. Box", boxTool},
    {2, " 2. Filled Box", filledBoxTool},
    {3, " 3. Line", lineTool},
    {4, " 4. Horizontal Line", horizontalLineTool},
    {5, " 5. Airbrush", airbrushTool},
    {6, " 6. Free-Hand Draw", freeHandTool},
    {7, " 7. CUT Blit (BLK)", runCutBlit},
    {8, " 8. COPY Blit (OR)", runCopyBlit},
    {9, " 9. Circle", circleTool},
    {10, "10. Filled Circle", filledCircleTool},
    {11, "11. Verticle Line", verticalLineTool},
    {12, "12. Text", runTextTool},
    {13, "13. Adj.Size & Flow", sizeFlowPanel},
    {14, "14. Colour Fill", runColourFill},
    {15, "15. Tile Fill", runTileFill},
    {16, "16. Edit Tile", runTileEditor},
    {17, "17. Hair-Line Draw", hairLineTool},
    {18, "18. Pixel Edit", runPixelEditor},
    {19, "19. Load", loadPicture},
    {20, "20. Save", savePicture},
    {wipeTool, "", wipeScreen},
}};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetProgramState
std::span<const ToolEntry> tableInUse;

}  // namespace

std::span<const ToolEntry> programToolTable() { return programTools; }

std::span<const ToolEntry> toolTable() { return tableInUse.empty() ? programToolTable() : tableInUse; }

void useToolTable(std::span<const ToolEntry> table) { tableInUse = table; }

const ToolEntry* findTool(int number)
{
    for (const ToolEntry& tool : toolTable())
        if (tool.number == number) return &tool;
    return nullptr;
}

std::string_view toolLabel(int number)
{
    const ToolEntry* tool = findTool(number);
    return tool != nullptr && number <= menuRows ? tool->menuLabel : std::string_view{};
}

int highestToolNumber()
{
    int highest = 0;
    for (const ToolEntry& tool : programTools) highest = std::max(highest, tool.number);
    return highest;
}
