#include "shell/recovery.h"

#include <array>
#include <new>
#include <string>
#include <string_view>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/file_access.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "shell/dispatch.h"
#include "shell/startup.h"
#include "shell/status_line.h"
#include "shell/test_hooks.h"
#include "shell/title.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr std::string_view errorCue = "MB T40 L64 O0 BAGFEDC";

// Rows 3 to 10 of the screen; row 1 is "ERROR" and the number, rows 2 and 11 are empty.
constexpr std::array<std::string_view, 8> explanationRows{
    "An Error Has occured during execution of this package!",
    "These errors are usually due to memory restrictions,",
    "Large BLIT Blocks (ie. Whole screen), invalid filenames or may be even a",
    "programming error.",
    "Don't Worry... all is not lost. Hopefully we will be able to resume",
    "without trashing your picture!",
    "It may be worth (if possible) Saving your picture & quitting",
    "'ZEL'. Then, re-loading ZEL & continue with your picture.",
};
constexpr std::string_view resumePrompt = "Press [Any] Key to Continue & Try to resume!";

void showRecoveryScreen(int number)
{
    fillBox(0, 0, screenWidth - 1, screenHeight - 1, 0);
    forgetCrosshair();
    playToneString(errorCue);
    setTextCursor(1, 1);
    printText("ERROR");
    printNumberLine(number);
    printLine("");
    for (const std::string_view row : explanationRows) printLine(row);
    printLine("");
    printLine(resumePrompt);
}

}  // namespace

void recoverFromError(int number)
{
    try {
        showRecoveryScreen(number);
        showErrorStatus(number, takeFailedFile());
        raiseTestFailureInRecovery();
        waitForAnyKey();
        wipeScreen();
        undoLastAction();
        showStatusLine();
    } catch (const ZelError& failure) {
        stopProgram("error " + std::to_string(failure.number()) + " while showing the screen of error " +
                    std::to_string(number));
    } catch (const std::bad_alloc&) {
        stopProgram("out of memory while showing the screen of error " + std::to_string(number));
    }
}
