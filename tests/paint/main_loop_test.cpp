#include <gtest/gtest.h>

#include "paint/state/app_state.h"
#include "paint/state/crosshair.h"
#include "paint/main_loop.h"
#include "tests/paint/shell_fixture.h"
#include "tests/support/picture.h"

namespace {

class MainLoopTest : public ShellTest {};

// A pixel set behind the crosshair's back, inside its saved rectangle but off its lines, is
// wiped out by the next redraw (which puts the saved rectangle back): it tells whether a pass
// redrew the crosshair.
TEST_F(MainLoopTest, RedrawsTheCrosshairOnlyWhenTheMouseMovedOrAButtonIsDown)
{
    struct Case {
        const char* name;
        std::vector<HostMouse> samples;
        bool redrawn;
    };
    const Case cases[] = {
        {"resting mouse", {{320, 100, 0}, {320, 100, 0}, {320, 100, 0}, {320, 100, 0}}, false},
        {"one pixel to the right", {{320, 100, 0}, {321, 100, 0}}, true},
        {"one pixel down", {{320, 101, 0}}, true},
        {"middle button held still", {{320, 100, 4}}, true},
        {"both buttons held still", {{320, 100, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drawCrosshair();
        setPixelOf(displayMemory(), 312, 96, 1);
        host.mouseSamples.assign(c.samples.begin(), c.samples.end());
        runUntilProgramExit(mainLoop);
        EXPECT_EQ(pixelOf(displayMemory(), 312, 96), c.redrawn ? 0 : 1);
    }
}

TEST_F(MainLoopTest, KeysOtherThanTheCommandsChangeNothing)
{
    drawCrosshair();
    const DisplayMemory before = displayMemory();
    host.keys = {"x", "Z", std::string("\0H", 2), std::string("\0;", 2), "\r", " "};
    host.mouseSamples.assign(8, HostMouse{320, 100, 0});
    runUntilProgramExit(mainLoop);
    EXPECT_TRUE(sameScreen(displayMemory(), before));
    EXPECT_TRUE(host.queuedTones.empty());
    EXPECT_EQ(app.tool, 1);
    EXPECT_EQ(app.lastKey, "");
}

}  // namespace
