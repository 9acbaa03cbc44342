// In-process runs of one tool on the fake host, in a fixture that started from the program's
// reset (tests/support/fresh_program.h): the program's buffers dimensioned as at start-up, the
// picture on the screen and the dispatcher's snapshot taken, the tool entered with the left
// button down. The screen is recorded at every pause and every queued tone, so what a tool shows
// only meanwhile can be examined, and the buffers can be examined after it returns.
#pragma once
#include <vector>

#include "base/display_memory.h"
#include "services/host_link.h"
#include "services/image_buffer.h"
#include "state/app_state.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"

class PauseRecordingHost : public FakeHost {
public:
    std::vector<DisplayMemory> screensAtPauses;
    std::vector<DisplayMemory> screensAtTones;

    void pauseSteps(PauseKind kind, int steps) override
    {
        FakeHost::pauseSteps(kind, steps);
        screensAtPauses.push_back(displayMemory());
    }

    void toneQueued(const ToneEntry& entry) override
    {
        FakeHost::toneQueued(entry);
        screensAtTones.push_back(displayMemory());
    }
};

// The test program's one tool host, so that the tone player stays attached to it: bound again
// and emptied of input and records.
inline PauseRecordingHost& freshToolHost()
{
    static PauseRecordingHost host;
    bindHost(host);
    host.forgetInputAndRecords();
    host.screensAtPauses.clear();
    host.screensAtTones.clear();
    return host;
}

inline void prepareToolRun(const DisplayMemory& picture, int pressX, int pressY)
{
    createAppBuffers();
    displayMemory() = picture;
    getImage(0, 0, 639, 199, app.undoBuffer);
    app.cursorX = static_cast<std::int16_t>(pressX);
    app.cursorY = static_cast<std::int16_t>(pressY);
    app.buttons = 1;
}
