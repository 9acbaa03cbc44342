#include "shell/dispatch.h"

#include <string_view>

#include "base/display_memory.h"
#include "base/error.h"
#include "services/image_buffer.h"
#include "services/picture_keeping.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "shell/test_hooks.h"
#include "shell/tool_table.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr std::string_view undoMessage = " UNDO Last Graphic ";
constexpr std::string_view undoCue = "MB T255 L64 O1cdefg o2cdefg o3cdefg o4cdefg o5cdefg";

}  // namespace

void dispatchTool()
{
    getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
    const ToolEntry* tool = findTool(app.tool);
    if (tool == nullptr) raiseError(9);
    tool->procedure();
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
