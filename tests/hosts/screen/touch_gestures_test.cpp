#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hosts/screen/touch_gestures.h"

namespace {

// One recorded input: a contact's sample, the time passing, the Tools control, or the program
// starting or ending an any-key wait. A contact at view (x, y) lies over screen pixel (2x, y).
struct Input {
    enum class Kind { Touch, Tick, ToolsDown, ToolsUp, AnyKeyWait, PromptWait } kind = Kind::Touch;
    TouchSample sample{};
};

Input contact(TouchPhase phase, int id, double x, double y, double timeMs, TouchTool tool = TouchTool::Finger,
              int penButtons = 0)
{
    return {Input::Kind::Touch,
            {id, tool, phase, x, y, static_cast<int>(2 * x), static_cast<int>(y), penButtons, timeMs}};
}
Input down(int id, double x, double y, double t) { return contact(TouchPhase::Down, id, x, y, t); }
Input move(int id, double x, double y, double t) { return contact(TouchPhase::Move, id, x, y, t); }
Input up(int id, double x, double y, double t) { return contact(TouchPhase::Up, id, x, y, t); }
Input cancel(int id, double x, double y, double t) { return contact(TouchPhase::Cancel, id, x, y, t); }
Input pen(TouchPhase phase, double x, double y, double t, int buttons)
{
    return contact(phase, 9, x, y, t, TouchTool::Pen, buttons);
}
Input tick(double t) { return {Input::Kind::Tick, {.timeMs = t}}; }
Input toolsDown(double t) { return {Input::Kind::ToolsDown, {.timeMs = t}}; }
Input toolsUp(double t) { return {Input::Kind::ToolsUp, {.timeMs = t}}; }
const Input anyKeyWait{Input::Kind::AnyKeyWait};
const Input promptWait{Input::Kind::PromptWait};

struct Outcome {
    std::string steps;  // "column,row BUTTONS" each, or "here BUTTONS" where the pointer stays
    std::string keys;
    std::vector<ViewChange> views;
};

// Replays the inputs, taking everything the unit gives after each, as a host's polls would.
Outcome replay(const std::vector<Input>& inputs)
{
    TouchGestures gestures;
    Outcome outcome;
    for (const Input& input : inputs) {
        switch (input.kind) {
        case Input::Kind::Touch: gestures.touch(input.sample); break;
        case Input::Kind::Tick: gestures.tick(input.sample.timeMs); break;
        case Input::Kind::ToolsDown: gestures.tools(ControlPhase::Down, input.sample.timeMs); break;
        case Input::Kind::ToolsUp: gestures.tools(ControlPhase::Up, input.sample.timeMs); break;
        case Input::Kind::AnyKeyWait: gestures.setKeyWait(KeyWait::AnyKey); break;
        case Input::Kind::PromptWait: gestures.setKeyWait(KeyWait::Meaningful); break;
        }
        while (const auto step = gestures.takeStep()) {
            static const char* const buttonNames[] = {"none", "left", "right", "both"};
            if (!outcome.steps.empty()) outcome.steps += " | ";
            outcome.steps += step->at ? std::to_string(step->at->column) + "," + std::to_string(step->at->row) : "here";
            outcome.steps += std::string(" ") + buttonNames[step->buttons & 3];
        }
        while (const auto key = gestures.takeKey()) outcome.keys += *key;
        while (const auto view = gestures.takeViewChange()) outcome.views.push_back(*view);
    }
    return outcome;
}

struct Case {
    const char* name;
    std::vector<Input> inputs;
    const char* steps;
    const char* keys = "";
};

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = replay(c.inputs);
        EXPECT_EQ(outcome.steps, c.steps);
        EXPECT_EQ(outcome.keys, c.keys);
        EXPECT_TRUE(outcome.views.empty());
    }
}

TEST(TouchGestures, OneFingerClicksWhereItTouchedDragsBeyondTheSlopAndRightPressesWhenHeldStill)
{
    expectCases({
        {"a tap clicks where the finger touched, not where it lifted",
         {down(1, 100, 50, 0), move(1, 103, 52, 60), up(1, 104, 52, 120)},
         "200,50 none | 200,50 left | 200,50 none"},
        {"moving 8 view pixels is a drag from the touch point",
         {down(1, 100, 50, 0), move(1, 108, 50, 100), move(1, 120, 60, 200), move(1, 130, 70, 700),
          up(1, 130, 70, 750)},
         "200,50 none | 200,50 left | 216,50 left | 240,60 left | 260,70 left | 260,70 none"},
        {"held within the slop (7.9 pixels) for 500 ms is the right button at the touch point",
         {down(1, 100, 50, 0), move(1, 107.9, 50, 300), tick(499), tick(500), move(1, 120, 60, 700),
          up(1, 120, 60, 800)},
         "200,50 none | 200,50 right | 240,60 right | 240,60 none"},
        {"the sample that comes after 500 ms turns the touch into a long press before it moves",
         {down(1, 100, 50, 0), move(1, 140, 50, 650), up(1, 140, 50, 700)},
         "200,50 none | 200,50 right | 280,50 right | 280,50 none"},
        {"a lift before 500 ms is a tap even when the time passes later",
         {down(1, 100, 50, 0), up(1, 100, 50, 499), tick(1000)},
         "200,50 none | 200,50 left | 200,50 none"},
    });
}

TEST(TouchGestures, APenDrawsAsAFingerItsBarrelIsTheRightButtonAndItsEraserIsIgnored)
{
    using enum TouchPhase;
    expectCases({
        {"a pen stroke",
         {pen(Down, 10, 10, 0, 0), pen(Move, 30, 10, 50, 0), pen(Up, 30, 10, 90, 0)},
         "20,10 none | 20,10 left | 60,10 left | 60,10 none"},
        {"the barrel held as the pen touches presses the right button at once",
         {pen(Down, 10, 10, 0, penBarrel), pen(Move, 12, 14, 30, penBarrel), pen(Up, 12, 14, 60, penBarrel)},
         "20,10 right | 24,14 right | 24,14 none"},
        {"the barrel pressed before the pen moved",
         {pen(Down, 10, 10, 0, 0), pen(Move, 11, 10, 40, penBarrel), pen(Up, 11, 10, 80, penBarrel)},
         "20,10 none | 22,10 right | 22,10 none"},
        {"the eraser end",
         {pen(Down, 10, 10, 0, penEraser), pen(Move, 40, 10, 50, penEraser), pen(Up, 40, 10, 90, 0)},
         ""},
        {"lifted outside the screen, the release is where it lifted",
         {pen(Down, 10, 10, 0, 0), pen(Move, 30, 10, 50, 0), pen(Up, 400, -20, 90, 0)},
         "20,10 none | 20,10 left | 60,10 left | 800,-20 none"},
        {"a hand resting on the screen while the pen draws",
         {pen(Down, 10, 10, 0, 0), pen(Move, 30, 10, 50, 0), down(1, 200, 100, 60), move(1, 250, 100, 70),
          up(1, 250, 100, 80), pen(Up, 30, 10, 90, 0)},
         "20,10 none | 20,10 left | 60,10 left | 60,10 none"},
    });
}

TEST(TouchGestures, GesturesThatMakeNoSenseEndAsAReleaseAtTheLastPoint)
{
    expectCases({
        {"a second finger ends a drag where it was; a third changes nothing",
         {down(1, 100, 50, 0), move(1, 120, 50, 50), down(2, 200, 80, 60), down(3, 210, 90, 80), move(1, 140, 60, 85),
          move(3, 260, 90, 90), up(1, 140, 60, 100), up(2, 200, 80, 110), up(3, 260, 90, 120)},
         "200,50 none | 200,50 left | 240,50 left | 240,50 none"},
        {"a drag the browser cancels ends at its last point, not at the cancel's",
         {down(1, 100, 50, 0), move(1, 120, 50, 50), cancel(1, 300, 150, 60)},
         "200,50 none | 200,50 left | 240,50 left | 240,50 none"},
        {"a long press the browser cancels lets go of the right button",
         {down(1, 100, 50, 0), tick(600), cancel(1, 100, 50, 700)},
         "200,50 none | 200,50 right | 200,50 none"},
        {"a touch cancelled before it meant anything clicks nothing",
         {down(1, 100, 50, 0), cancel(1, 100, 50, 100)},
         "200,50 none"},
        {"the finger left after a pinch draws nothing",
         {down(1, 100, 50, 0), down(2, 200, 50, 10), up(2, 200, 50, 20), move(1, 150, 90, 30), tick(900),
          up(1, 150, 90, 1000)},
         "200,50 none"},
        {"a contact down again without its lift ends where it was before the new touch",
         {down(1, 100, 50, 0), move(1, 120, 50, 50), down(1, 10, 10, 900), up(1, 10, 10, 950)},
         "200,50 none | 200,50 left | 240,50 left | 240,50 none | 20,10 none | 20,10 left | 20,10 none"},
        {"samples of a contact never seen down", {move(4, 10, 10, 0), up(4, 10, 10, 10), cancel(5, 1, 1, 20)}, ""},
    });
}

TEST(TouchGestures, TwoFingersPinchTheViewAndNeverReachTheProgram)
{
    const Outcome outcome = replay({down(1, 100, 50, 0), down(2, 200, 50, 40), move(2, 300, 50, 80),
                                    move(1, 150, 90, 120), tick(2000), up(1, 150, 90, 2100), up(2, 300, 50, 2200)});
    EXPECT_EQ(outcome.steps, "200,50 none");
    ASSERT_EQ(outcome.views.size(), 2U);
    // The fingers 100 pixels apart, then 200: twice the size, the middle from (150, 50) to (200, 50).
    EXPECT_DOUBLE_EQ(outcome.views[0].zoomBy, 2);
    EXPECT_DOUBLE_EQ(outcome.views[0].fromX, 150);
    EXPECT_DOUBLE_EQ(outcome.views[0].toX, 200);
    EXPECT_DOUBLE_EQ(outcome.views[0].toY, 50);
    // Then (150, 90) and (300, 50): 155.24 pixels apart, the middle at (225, 70).
    EXPECT_NEAR(outcome.views[1].zoomBy, std::hypot(150, 40) / 200, 1e-12);
    EXPECT_DOUBLE_EQ(outcome.views[1].fromX, 200);
    EXPECT_DOUBLE_EQ(outcome.views[1].toX, 225);
    EXPECT_DOUBLE_EQ(outcome.views[1].toY, 70);
}

TEST(TouchGestures, InAnAnyKeyWaitATouchIsTheSpaceKeyAndNeverAButton)
{
    expectCases({
        {"a tap", {anyKeyWait, down(1, 100, 50, 0), up(1, 100, 50, 80)}, "", " "},
        {"a long press", {anyKeyWait, down(1, 100, 50, 0), tick(900), up(1, 100, 50, 1000)}, "", " "},
        {"the Tools control", {anyKeyWait, toolsDown(0), toolsUp(50)}, "", " "},
        {"two fingers",
         {anyKeyWait, down(1, 100, 50, 0), down(2, 150, 50, 10), up(1, 100, 50, 20), up(2, 150, 50, 30)},
         ""},
        {"a touch that began in the wait stays a key when the wait ends under it",
         {anyKeyWait, down(1, 100, 50, 0), promptWait, move(1, 150, 50, 40), up(1, 150, 50, 80)},
         "",
         " "},
        {"after the wait a tap clicks again",
         {anyKeyWait, promptWait, down(1, 100, 50, 0), up(1, 100, 50, 80)},
         "200,50 none | 200,50 left | 200,50 none"},
    });
}

TEST(TouchGestures, TheToolsControlHoldsTheRightButtonForTheNextTouchToChooseWith)
{
    expectCases({
        {"a tap on Tools, then a touch on the menu picks where it lifts",
         {toolsDown(0), toolsUp(80), down(1, 200, 25, 500), move(1, 200, 35, 550), up(1, 200, 35, 600)},
         "here right | 400,25 right | 400,35 right | 400,35 none"},
        {"Tools held while the screen is touched lets go when Tools does",
         {toolsDown(0), down(1, 200, 25, 100), up(1, 200, 25, 200), toolsUp(300)},
         "here right | 400,25 right | here none"},
        {"a second tap on Tools lets go",
         {toolsDown(0), toolsUp(50), toolsDown(400), toolsUp(450)},
         "here right | here none"},
        {"a touch waiting to become something is the pointer Tools chooses with",
         {down(1, 200, 25, 0), toolsDown(100), up(1, 200, 45, 300), toolsUp(400)},
         "400,25 none | 400,25 right | 400,45 right | here none"},
        {"a touch Tools holds for that the browser cancels lets go",
         {toolsDown(0), toolsUp(50), down(1, 200, 25, 100), cancel(1, 200, 25, 150), down(2, 100, 50, 300),
          up(2, 100, 50, 350)},
         "here right | 400,25 right | 400,25 none | 200,50 none | 200,50 left | 200,50 none"},
    });
}

TEST(TouchGestures, MovesBetweenTwoPollsAreJoinedAndEveryButtonChangeHasAPollOfItsOwn)
{
    TouchGestures gestures;
    for (const Input& input : {down(1, 100, 50, 0), move(1, 104, 50, 20), move(1, 110, 50, 40), move(1, 120, 60, 60),
                               move(1, 130, 70, 80), up(1, 130, 70, 100), down(2, 10, 10, 150), up(2, 10, 10, 200)})
        gestures.touch(input.sample);
    std::vector<PointerStep> steps;
    while (const auto step = gestures.takeStep()) steps.push_back(*step);
    EXPECT_EQ(steps, (std::vector<PointerStep>{{ScreenAt{200, 50}, 0},
                                               {ScreenAt{200, 50}, 1},
                                               {ScreenAt{260, 70}, 1},
                                               {ScreenAt{260, 70}, 0},
                                               {ScreenAt{20, 10}, 0},
                                               {ScreenAt{20, 10}, 1},
                                               {ScreenAt{20, 10}, 0}}));
}

TEST(TouchGestures, WaitsOnTheClockOnlyWhileATouchMayStillBecomeALongPress)
{
    TouchGestures gestures;
    EXPECT_FALSE(gestures.deadlineMs());
    gestures.touch(down(1, 100, 50, 1000).sample);
    EXPECT_EQ(gestures.deadlineMs(), 1500);
    gestures.touch(move(1, 120, 50, 1100).sample);
    EXPECT_FALSE(gestures.deadlineMs());
}

}  // namespace
