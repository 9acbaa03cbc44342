// In-process tests of shell procedures: a fake host whose mouse ends the run (ProgramExit) once its
// samples are used up, and the program as at the start of a run, in graphics mode with its
// buffers created, the cursor at the centre, tool 1 and white ink. One host serves the whole
// test program, so the tone player stays attached to it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/host.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"

class ShellHost : public FakeHost {
public:
    HostMouse readMouse() override;
    void toneQueued(const ToneEntry& entry) override;
    void pauseSteps(PauseKind kind, int steps) override;

    int polls = 0;
    std::function<void()> onPoll;   // runs before each sample is handed out
    std::function<void()> onTone;   // runs as each tone is queued
    std::function<void()> onPause;  // runs at each pause
};

// The test program's one host, bound and emptied of queued input and records.
ShellHost& freshShellHost();

class ShellTest : public FreshProgramTest {
protected:
    void SetUp() override;

    // Runs `procedure` until it returns or the host ends the run.
    static void runUntilProgramExit(const std::function<void()>& procedure);

    ShellHost& host = freshShellHost();
};

// A screen of pseudo-random pixels, the same for every seed.
DisplayMemory patternedScreen(unsigned seed);
