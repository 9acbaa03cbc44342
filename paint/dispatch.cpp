#include "paint/dispatch.h"

#include <array>
#include <string_view>

#include "files/load.h"
#include "files/save.h"
#include "paint/state/app_state.h"
#include "paint/state/crosshair.h"
#include "paint/test_hooks.h"
#include "paint/title.h"
#include "services/display_memory.h"
#include "services/error.h"
#include "services/image_buffer.h"
#include "services/picture_keeping.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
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

using ToolProcedure = void (*)();

// Entry n runs tool n.
const std::array<ToolProcedure, 22> toolTable{
    nullptr,             // 0: no tool has this number
    boxTool,             // 1: box
    filledBoxTool,       // 2: filled box
    lineTool,            // 3: line
    horizontalLineTool,  // 4: horizontal line
    airbrushTool,        // 5: airbrush
    freeHandTool,        // 6: free-hand draw
    runCutBlit,          // 7: cut blit
    runCopyBlit,         // 8: copy blit
    circleTool,          // 9: circle
    filledCircleTool,    // 10: filled circle
    verticalLineTool,    // 11: vertical line
    runTextTool,         // 12: text
    sizeFlowPanel,       // 13: size and flow panel
    runColourFill,       // 14: colour fill
    runTileFill,         // 15: tile fill
    runTileEditor,       // 16: tile editor
    hairLineTool,        // 17: hair-line draw
    runPixelEditor,      // 18: pixel editor
    loadPicture,         // 19: load
    savePicture,         // 20: save
    wipeScreen,          // 21: the wipe of the "C" key
};

constexpr std::string_view undoMessage = " UNDO Last Graphic ";
constexpr std::string_view undoCue = "MB T255 L64 O1cdefg o2cdefg o3cdefg o4cdefg o5cdefg";

}  // namespace

void dispatchTool()
{
    getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
    if (app.tool < 1 || app.tool >= static_cast<int>(toolTable.size())) raiseError(9);
    toolTable[app.tool]();
    raiseTestFailureAfterTool(app.tool);
}

void undoLastAction()
{
    removeCrosshair();
    setTextCursor(12, 30);
    printLine(undoMessage);
    playToneString(undoCue);
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    offerWholePicture();
    drawCrosshair();
}
