#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "hosts/touch_pointer.h"

namespace {

// A contact over screen pixel (column, row), its view point the same numbers.
TouchSample contact(TouchPhase phase, int id, int column, int row, double timeMs)
{
    const double x = column, y = row;
    return {.id = id, .phase = phase, .viewX = x, .viewY = y, .column = column, .row = row, .timeMs = timeMs};
}

std::string shown(const Pointer& pointer)
{
    static const char* const buttonNames[] = {"none", "left", "right", "both"};
    const HostMouse mouse = pointer.state();
    return std::to_string(mouse.x) + "," + std::to_string(mouse.y) + " " + buttonNames[mouse.buttons & 3];
}

struct Case {
    const char* name;
    int minRow, maxRow;  // the pointer's vertical limits
    std::vector<TouchSample> samples;
    double toolsDownMs;  // the "Tools" control goes down then, after the samples (negative: never)
    const char* polls;   // the pointer after each poll, "+" where more steps wait
};

const std::vector<Case>& cases()
{
    using enum TouchPhase;
    static const std::vector<Case> table = {
        {"a tap: the pointer goes there, then a click, one change a poll",
         0,
         199,
         {contact(Down, 1, 200, 50, 0), contact(Up, 1, 200, 50, 80)},
         -1,
         "200,50 none + | 200,50 left + | 200,50 none | 200,50 none"},
        {"the Tools control presses the right button where the pointer is", 0, 199, {}, 0, "40,30 right | 40,30 right"},
        {"a drag below the pointer's limits is held at the lowest row it may reach",
         0,
         99,
         {contact(Down, 1, 100, 90, 0), contact(Move, 1, 100, 150, 40), contact(Up, 1, 100, 150, 80)},
         -1,
         "100,90 none + | 100,90 left + | 100,99 left + | 100,99 none | 100,99 none"},
        {"a touch off the screen (the band below the picture) is held at the last row",
         0,
         199,
         {contact(Down, 1, 320, 202, 0), contact(Up, 1, 320, 202, 80)},
         -1,
         "320,199 none + | 320,199 left + | 320,199 none | 320,199 none"},
    };
    return table;
}

void prepare(const Case& c, TouchPointer& touch, Pointer& pointer)
{
    pointer.moveTo(40, 30);
    pointer.setVerticalRange(c.minRow, c.maxRow);
    for (const TouchSample& sample : c.samples) touch.touch(sample);
    if (c.toolsDownMs >= 0) touch.tools(ControlPhase::Down, c.toolsDownMs);
}

TEST(TouchPointer, GivesOneStepAPollAndEveryStepWaitingInAPause)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TouchPointer touch;
        Pointer pointer;
        prepare(c, touch, pointer);
        std::string polls;
        std::string last;
        for (std::string more = "+"; !more.empty();) {
            more = touch.stepForPoll(pointer) ? " +" : "";
            last = shown(pointer);
            polls += (polls.empty() ? "" : " | ") + last + more;
        }
        // A poll with nothing waiting leaves the pointer as it is.
        touch.stepForPoll(pointer);
        polls += " | " + shown(pointer);
        EXPECT_EQ(polls, c.polls);

        TouchPointer paused;
        Pointer caughtUp;
        prepare(c, paused, caughtUp);
        paused.catchUp(caughtUp);
        EXPECT_EQ(shown(caughtUp), last);
        EXPECT_FALSE(paused.stepsWaiting());
    }
}

std::vector<ViewChange> viewChanges;
void keepViewChange(const ViewChange& change) { viewChanges.push_back(change); }

TEST(TouchPointer, PassingTheTimeHandsOverKeysAndViewChangesAndMakesALongPress)
{
    using enum TouchPhase;
    std::deque<std::string> keys{"a"};
    TouchPointer touch;
    Pointer pointer;
    EXPECT_FALSE(touch.msUntilDue(0).has_value());

    // A touch held still: due 500 ms after it came down, never less than now.
    touch.touch(contact(Down, 1, 100, 60, 1000));
    EXPECT_EQ(touch.msUntilDue(1100), 400);
    EXPECT_EQ(touch.msUntilDue(1700), 0);
    touch.pass(1500, keys);
    touch.catchUp(pointer);
    EXPECT_EQ(shown(pointer), "100,60 right");
    EXPECT_FALSE(touch.msUntilDue(1500).has_value());
    touch.touch(contact(Up, 1, 100, 60, 1600));
    touch.catchUp(pointer);

    // In an any-key wait a tap is the space key, after the keys already waiting.
    touch.setKeyWait(KeyWait::AnyKey);
    touch.touch(contact(Down, 2, 10, 10, 2000));
    touch.touch(contact(Up, 2, 10, 10, 2050));
    touch.pass(2060, keys);
    EXPECT_EQ(keys, (std::deque<std::string>{"a", " "}));
    EXPECT_EQ(shown(pointer), "100,60 none");

    // Two fingers spreading from 20 to 40 view pixels apart: the view is magnified twice around
    // their middle where it is shown, and nothing changes where it is not.
    const auto pinch = [](TouchPointer& pinched) {
        std::deque<std::string> none;
        pinched.touch(contact(Down, 1, 90, 50, 0));
        pinched.touch(contact(Down, 2, 110, 50, 10));
        pinched.touch(contact(Move, 1, 80, 50, 20));
        pinched.touch(contact(Move, 2, 120, 50, 30));
        pinched.pass(40, none);
        return none.empty();
    };
    viewChanges.clear();
    TouchPointer shownView(keepViewChange);
    EXPECT_TRUE(pinch(shownView));
    ASSERT_FALSE(viewChanges.empty());
    double zoom = 1;
    for (const ViewChange& change : viewChanges) zoom *= change.zoomBy;
    EXPECT_NEAR(zoom, 2, 1e-9);
    EXPECT_NEAR(viewChanges.back().toX, 100, 1e-9);
    viewChanges.clear();
    TouchPointer noView;
    EXPECT_TRUE(pinch(noView));
    EXPECT_TRUE(viewChanges.empty());
}

}  // namespace
