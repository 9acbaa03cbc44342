// In-process runs of one tool on the fake host: the program's buffers dimensioned as at start-up,
// the picture on the screen and the dispatcher's snapshot taken, the tool entered with the left
// button down. The screen is recorded at every pause, so what a tool shows only while it pauses
// can be examined, and the buffers can be examined after it returns.
#pragma once
#include <vector>

#include "paint/app_state.h"
#include "services/display_memory.h"
#include "services/image_buffer.h"
#include "tests/support/fake_host.h"

class PauseRecordingHost : public FakeHost {
public:
    std::vector<DisplayMemory> screensAtPauses;

    void pauseSteps(int steps) override
    {
        FakeHost::pauseSteps(steps);
        screensAtPauses.push_back(displayMemory());
    }
};

inline void prepareToolRun(const DisplayMemory& picture, int pressX, int pressY)
{
    ImageBuffer* const buffers[] = {&app.cursorBackdrop, &app.backdropBuffer, &app.undoBuffer,
                                    &app.blockImage,     &app.blockBackdrop,  &app.blockOverlay};
    for (ImageBuffer* buffer : buffers) eraseBuffer(*buffer);
    setImageMemoryBudget(defaultImageMemoryBudget);
    dimensionBuffer(app.cursorBackdrop, cursorBackdropWords);
    dimensionBuffer(app.backdropBuffer, fullScreenWords);
    dimensionBuffer(app.undoBuffer, fullScreenWords);
    dimensionBuffer(app.blockImage, smallBlockWords);
    dimensionBuffer(app.blockBackdrop, smallBlockWords);
    dimensionBuffer(app.blockOverlay, smallBlockWords);
    displayMemory() = picture;
    getImage(0, 0, 639, 199, app.undoBuffer);
    app.cursorX = static_cast<std::int16_t>(pressX);
    app.cursorY = static_cast<std::int16_t>(pressY);
    app.buttons = 1;
}
