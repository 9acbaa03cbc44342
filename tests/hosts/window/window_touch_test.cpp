#include <gtest/gtest.h>

#include "hosts/window/window_touch.h"

namespace {

SDL_Event fingerEvent(Uint32 type, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = 3;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.timestamp = 1234;
    return event;
}

// A finger's place is a fraction of the window: the gestures take it in the window's points, the
// pointer the screen pixel under it in the output's pixels, the letterbox beside the picture
// lying off the screen.
TEST(WindowTouch, AFingerLiesOverTheScreenPixelUnderItInTheWindowsOutput)
{
    struct Case {
        const char* name;
        float x, y;
        int windowWidth, windowHeight, outputWidth, outputHeight;
        double viewX, viewY;
        int column, row;
    };
    const Case cases[] = {
        {"the middle of a 4:3 window", 0.5F, 0.5F, 1280, 960, 1280, 960, 640, 480, 320, 100},
        // 1600 x 900: the picture is 1200 wide from x 200; x 80 is 120 pixels left of it.
        {"the letterbox of a wide window", 0.05F, 0.5F, 1600, 900, 1600, 900, 80, 450, -64, 100},
        {"two output pixels a point", 0.25F, 0.75F, 800, 600, 1600, 1200, 200, 450, 160, 150},
        {"the last pixel", 0.9999F, 0.9999F, 640, 480, 640, 480, 639.936, 479.952, 639, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TouchSample sample = touchSampleOf(fingerEvent(SDL_FINGERMOTION, c.x, c.y), c.windowWidth, c.windowHeight,
                                                 c.outputWidth, c.outputHeight);
        EXPECT_NEAR(sample.viewX, c.viewX, 0.01);
        EXPECT_NEAR(sample.viewY, c.viewY, 0.01);
        EXPECT_EQ(sample.column, c.column);
        EXPECT_EQ(sample.row, c.row);
        EXPECT_EQ(sample.timeMs, 1234);
        EXPECT_EQ(sample.id, 3);
    }
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERDOWN, 0, 0), 1, 1, 1, 1).phase, TouchPhase::Down);
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERUP, 0, 0), 1, 1, 1, 1).phase, TouchPhase::Up);
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERMOTION, 0, 0), 1, 1, 1, 1).phase, TouchPhase::Move);
}

// The mouse events SDL makes of touches are the gestures' to give, not the mouse's; a real mouse's
// events and a touchpad's fingers are left to the mouse.
TEST(WindowTouch, DropsTheMouseEventsMadeOfTouchesAndKeepsTheMousesOwn)
{
    // SDL knows its touch devices only once its video runs; the dummy driver has none.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    WindowTouch touch;
    SDL_Event made{};
    made.type = SDL_MOUSEBUTTONDOWN;
    made.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(touch.take(made, nullptr));
    made.type = SDL_MOUSEMOTION;
    made.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(touch.take(made, nullptr));
    SDL_Event own{};
    own.type = SDL_MOUSEBUTTONDOWN;
    own.button.which = 0;
    EXPECT_FALSE(touch.take(own, nullptr));
    // A finger of no touch screen SDL knows of (a touchpad's, here none at all) presses nothing.
    EXPECT_TRUE(touch.take(fingerEvent(SDL_FINGERDOWN, 0.5F, 0.5F), nullptr));
    EXPECT_TRUE(touch.take(fingerEvent(SDL_FINGERUP, 0.5F, 0.5F), nullptr));
    EXPECT_FALSE(touch.stepsWaiting());
    SDL_Quit();
}

}  // namespace
