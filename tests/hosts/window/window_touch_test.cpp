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
// pointer the screen pixel under it in the layout the window paints: the picture's 4:3 rectangle,
// above the status band where the window has no title bar. The letterbox beside the picture and
// the band below it lie off the screen.
TEST(WindowTouch, AFingerLiesOverTheScreenPixelUnderItInTheLayoutTheWindowPaints)
{
    constexpr StatusPlace title = StatusPlace::TitleBar, band = StatusPlace::Band;
    struct Case {
        const char* name;
        float x, y;
        int windowWidth, windowHeight, outputWidth, outputHeight;
        StatusPlace place;
        double viewX, viewY;
        int column, row;
    };
    const Case cases[] = {
        {"the middle of a 4:3 window", 0.5F, 0.5F, 1280, 960, 1280, 960, title, 640, 480, 320, 100},
        // 1600 x 900: the picture is 1200 wide from x 200; x 80 is 120 pixels left of it.
        {"the letterbox of a wide window", 0.05F, 0.5F, 1600, 900, 1600, 900, title, 80, 450, -64, 100},
        {"two output pixels a point", 0.25F, 0.75F, 800, 600, 1600, 1200, title, 200, 450, 160, 150},
        {"the last pixel", 0.9999F, 0.9999F, 640, 480, 640, 480, title, 639.936, 479.952, 639, 199},
        // 640 x 480 without a title bar: a band of 10 rows at y 470, the picture 627 x 470 from x 6
        // above it, each screen row 2.35 output rows.
        {"the middle of the picture above the band", 320.5F / 640, 236.5F / 480, 640, 480, 640, 480, band, 320.5, 236.5,
         320, 100},
        {"the picture's last row, just above the band", 0.5F, 469.5F / 480, 640, 480, 640, 480, band, 320, 469.5, 320,
         199},
        {"the band of a 640 x 480 window", 0.5F, 475.5F / 480, 640, 480, 640, 480, band, 320, 475.5, 320, 202},
        // 1920 x 1080 full screen: a band of 20 rows at y 1060 (glyphs twice their size), the
        // picture 1413 x 1060 from x 253, each screen row 5.3 output rows.
        {"the picture's last row on a full screen", 960.5F / 1920, 1059.5F / 1080, 1920, 1080, 1920, 1080, band, 960.5,
         1059.5, 320, 199},
        {"the band of a full screen", 960.5F / 1920, 1075.5F / 1080, 1920, 1080, 1920, 1080, band, 960.5, 1075.5, 320,
         202},
        {"the letterbox beside the picture on a full screen", 250.5F / 1920, 5.5F / 1080, 1920, 1080, 1920, 1080, band,
         250.5, 5.5, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TouchSample sample = touchSampleOf(fingerEvent(SDL_FINGERMOTION, c.x, c.y), c.windowWidth, c.windowHeight,
                                                 c.outputWidth, c.outputHeight, c.place);
        EXPECT_NEAR(sample.viewX, c.viewX, 0.01);
        EXPECT_NEAR(sample.viewY, c.viewY, 0.01);
        EXPECT_EQ(sample.column, c.column);
        EXPECT_EQ(sample.row, c.row);
        EXPECT_EQ(sample.timeMs, 1234);
        EXPECT_EQ(sample.id, 3);
    }
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERDOWN, 0, 0), 1, 1, 1, 1, title).phase, TouchPhase::Down);
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERUP, 0, 0), 1, 1, 1, 1, title).phase, TouchPhase::Up);
    EXPECT_EQ(touchSampleOf(fingerEvent(SDL_FINGERMOTION, 0, 0), 1, 1, 1, 1, title).phase, TouchPhase::Move);
}

// The mouse events SDL makes of touches are the gestures' to give, not the mouse's; a real mouse's
// events and a touchpad's fingers are left to the mouse.
TEST(WindowTouch, DropsTheMouseEventsMadeOfTouchesAndKeepsTheMousesOwn)
{
    // SDL knows its touch devices only once its video runs; the dummy driver has none.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    TouchPointer touch;
    const auto take = [&touch](const SDL_Event& event) {
        return takeWindowTouch(event, nullptr, StatusPlace::TitleBar, touch);
    };
    SDL_Event made{};
    made.type = SDL_MOUSEBUTTONDOWN;
    made.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(take(made));
    made.type = SDL_MOUSEMOTION;
    made.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(take(made));
    SDL_Event own{};
    own.type = SDL_MOUSEBUTTONDOWN;
    own.button.which = 0;
    EXPECT_FALSE(take(own));
    // A finger of no touch screen SDL knows of (a touchpad's, here none at all) presses nothing.
    EXPECT_TRUE(take(fingerEvent(SDL_FINGERDOWN, 0.5F, 0.5F)));
    EXPECT_TRUE(take(fingerEvent(SDL_FINGERUP, 0.5F, 0.5F)));
    EXPECT_FALSE(touch.stepsWaiting());
    SDL_Quit();
}

}  // namespace
