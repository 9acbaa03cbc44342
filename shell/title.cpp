#include "shell/title.h"

#include <initializer_list>

#include "base/display_memory.h"
#include "base/error.h"
#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/pause.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr std::string_view wipeCue = "MB T255 L64 O3 BAGFEDC";
constexpr std::string_view quitCue = "MB T255 L64 O5 BAGFEDC O4 BAGFEDC O3 BAGFEDC O2 BAGFEDC O1 BAGFEDC O0 BAGFEDC ";

// The panel (0, 0) - (180, 50); its copies land at x 0 .. 459, y 0 .. 140, wholly on the screen.
constexpr int panelRight = 180;
constexpr int panelBottom = 50;
constexpr int scatterCopies = 100;
constexpr float scatterWidth = 459.0f;
constexpr float scatterHeight = 140.0f;
constexpr int wipePauseSteps = 500;

}  // namespace

void waitForAnyKey()
{
    showKeyWait(KeyWait::AnyKey);
    while (readKey().empty()) {}
    showKeyWait(KeyWait::Meaningful);
}

void showTitle()
{
    for (std::size_t i = 0; i < titleRows.size(); ++i) {
        setTextCursor(titleFirstRow + static_cast<int>(i), titleColumn);
        printLine(titleRows[i]);
    }
    drawBox(1, 1, 179, 49, 1);
    getImage(0, 0, panelRight, panelBottom, app.undoBuffer);
    putImage(0, 0, app.undoBuffer, PutAction::Xor);
    for (int copy = 0; copy < scatterCopies; ++copy) {
        const float u = randomUnit();
        const float v = randomUnit();
        putImage(roundHalfEven(u * scatterWidth), roundHalfEven(v * scatterHeight), app.undoBuffer,
                 PutAction::InvertedCopy);
    }
    setTextCursor(titlePromptRow, titlePromptColumn);
    printText(titlePrompt);
    waitForAnyKey();
    wipeScreen();
}

void wipeScreen()
{
    playToneString(wipeCue);
    for (const int colour : {1, 0}) {
        for (const int start : {3, 0, 2, 1}) {
            for (int y = start; y <= screenHeight; y += 4) drawLine(0, y, screenWidth, y, colour);
        }
        pauseSteps(PauseKind::WipeSweep, wipePauseSteps);
    }
    forgetCrosshair();
}

void quitProgram()
{
    for (int time = 0; time < 3; ++time) playToneString(quitCue);
    wipeScreen();
    leaveGraphicsMode();
    // The queue holds at most 38 short entries, so the notes still queued end within a second.
    waitForTonePlayerIdle();
    throw ProgramExit{0};
}
