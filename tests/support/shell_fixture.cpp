#include "tests/support/shell_fixture.h"

#include "services/host_link.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/tone_player.h"
#include "state/app_state.h"

HostMouse ShellHost::readMouse()
{
    if (mouseSamples.empty()) throw ProgramExit{0};
    ++polls;
    if (onPoll) onPoll();
    return FakeHost::readMouse();
}

void ShellHost::toneQueued(const ToneEntry& entry)
{
    if (onTone) onTone();
    FakeHost::toneQueued(entry);
}

ShellHost& freshShellHost()
{
    static ShellHost host;
    bindHost(host);
    host.forgetInputAndRecords();
    host.polls = 0;
    host.onPoll = nullptr;
    host.onTone = nullptr;
    host.onPause = nullptr;
    return host;
}

void ShellHost::pauseSteps(PauseKind kind, int steps)
{
    if (onPause) onPause();
    FakeHost::pauseSteps(kind, steps);
}

void ShellTest::SetUp()
{
    freshShellHost();
    FreshProgramTest::SetUp();
    createAppBuffers();
    enterGraphicsMode();
    app.cursorX = 320;
    app.cursorY = 100;
    app.tool = 1;
    app.ink = 1;
}

void ShellTest::runUntilProgramExit(const std::function<void()>& procedure)
{
    try {
        procedure();
    } catch (const ProgramExit&) {
    }
}

DisplayMemory patternedScreen(unsigned seed)
{
    DisplayMemory memory{};
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < bytesPerRow; ++x) {
            state = state * 1103515245u + 12345u;
            memory[rowOffset(y) + x] = static_cast<std::uint8_t>(state >> 16);
        }
    }
    return memory;
}
