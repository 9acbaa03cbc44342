#include <gtest/gtest.h>

#include "shell/main_loop.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/picture.h"
#include "tests/support/shell_fixture.h"

namespace {

class MainLoopTest : public ShellTest {};

struct RedrawCase {
    const char* name;
    std::vector<HostMouse> samples;
    bool redrawn;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class CrosshairRedraw : public MainLoopTest, public ::testing::WithParamInterface<RedrawCase> {};

// A pixel set behind the crosshair's back, inside its saved rectangle but off its lines, is
// wiped out by the next redraw (which puts the saved rectangle back): it tells whether a pass
// redrew the crosshair.
TEST_P(CrosshairRedraw, OnlyWhenTheMouseMovedOrAButtonIsDown)
{
    const RedrawCase& c = GetParam();
    drawCrosshair();
    setPixelOf(displayMemory(), 312, 96, 1);
    host.mouseSamples.assign(c.samples.begin(), c.samples.end());
    runUntilProgramExit(mainLoop);
    EXPECT_EQ(pixelOf(displayMemory(), 312, 96), c.redrawn ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, CrosshairRedraw,
    ::testing::Values(RedrawCase{"resting mouse", {{320, 100, 0}, {320, 100, 0}, {320, 100, 0}, {320, 100, 0}}, false},
                      RedrawCase{"one pixel to the right", {{320, 100, 0}, {321, 100, 0}}, true},
                      RedrawCase{"one pixel down", {{320, 101, 0}}, true},
                      RedrawCase{"middle button held still", {{320, 100, 4}}, true},
                      RedrawCase{"both buttons held still", {{320, 100, 3}}, true}),
    CaseName{});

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
