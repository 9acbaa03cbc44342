// Touch and pen input turned into the program's mouse and keys, for every host that has a touch
// screen: contacts in view pixels (a page's CSS pixels, a window's points), each with the screen
// pixel under it, and times in milliseconds, in; pointer steps, keys and view changes out.
// Nothing here fails: input that makes no sense (three fingers, a cancelled or unknown contact)
// ends as a button release at the last point, so no button ever stays held.
#pragma once
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "base/host.h"

enum class TouchTool { Finger, Pen };
enum class TouchPhase { Down, Move, Up, Cancel };
// Bits of a pen's buttons.
inline constexpr int penBarrel = 1;
inline constexpr int penEraser = 2;

struct TouchSample {
    int id = 0;  // tells the contacts that are down at the same time apart
    TouchTool tool = TouchTool::Finger;
    TouchPhase phase = TouchPhase::Down;
    double viewX = 0;  // where the contact is, in view pixels
    double viewY = 0;
    int column = 0;  // the screen pixel under it (off the screen where it lies outside)
    int row = 0;
    int penButtons = 0;
    double timeMs = 0;
};

// One state of the pointer the program must see in at least one poll: buttons as HostMouse has
// them, at a screen pixel, or where the pointer already is.
struct ScreenAt {
    int column = 0;
    int row = 0;
    bool operator==(const ScreenAt&) const = default;
};
struct PointerStep {
    std::optional<ScreenAt> at;
    int buttons = 0;
    bool operator==(const PointerStep&) const = default;
};

// The view of the screen is to change so that what shows at view point `from` shows at `to`,
// magnified `zoomBy` times around it.
struct ViewChange {
    double zoomBy = 1;
    double fromX = 0, fromY = 0;
    double toX = 0, toY = 0;
};

enum class ControlPhase { Down, Up };

// A still contact becomes a long press after this long; moving this far first makes it a drag.
inline constexpr double longPressMs = 500;
inline constexpr double touchSlopViewPixels = 8;

class TouchGestures {
public:
    // Every sample first passes the time to its own.
    void touch(const TouchSample& sample);
    // The "Tools" control: holding it is the right button; let go before the screen was touched,
    // the button stays down until the next touch on the screen has chosen.
    void tools(ControlPhase phase, double timeMs);
    // What the program's key reads are for: in an any-key wait a touch is a key, never a click.
    void setKeyWait(KeyWait wait) { keyWait_ = wait; }
    // Passes the time: a contact held still long enough becomes the right button.
    void tick(double nowMs);
    // When tick must next be called for a change that waits on the time alone.
    std::optional<double> deadlineMs() const;

    // The next pointer step for a poll; button changes come one a poll, moves between them are
    // joined to the latest.
    std::optional<PointerStep> takeStep();
    bool stepsWaiting() const { return !steps_.empty(); }
    std::optional<std::string> takeKey();
    std::optional<ViewChange> takeViewChange();

private:
    // What the contacts down now mean.
    enum class Gesture {
        None,
        Undecided,  // one contact, not yet a drag or a long press
        Buttons,    // one contact pressing buttons_ (left dragging, right choosing from the menu)
        KeyTouch,   // one contact that started in an any-key wait: a key when it lifts
        Choosing,   // one contact moving the right button the Tools control holds
        Pinch,      // two fingers moving the view
        Ignored,    // contacts that mean nothing until they have all lifted
    };
    struct Contact {
        TouchSample down;
        TouchSample last;
    };

    void start(const TouchSample& sample);
    void moved(Contact& contact, const TouchSample& sample);
    void ended(Contact& contact, TouchPhase phase);
    void press(int buttons, const TouchSample& at);
    void queue(const PointerStep& step);
    // Lets go of the buttons at the primary contact's last point; the contacts then mean nothing.
    void abandon();
    void startPinch();
    void movePinch();
    bool penDown() const;

    std::map<int, Contact> contacts_;
    Gesture gesture_ = Gesture::None;
    int primary_ = 0;
    int buttons_ = 0;
    KeyWait keyWait_ = KeyWait::Meaningful;
    bool toolsHeld_ = false;
    bool toolsLatched_ = false;  // the right button stays down for a touch to choose with
    bool choseWhileHeld_ = false;
    double pinchDistance_ = 0;
    double pinchX_ = 0, pinchY_ = 0;

    std::deque<PointerStep> steps_;
    bool lastStepMoves_ = false;  // the newest step only moved: a move after it replaces it
    int queuedButtons_ = 0;
    PointerStep lastQueued_{};
    std::deque<std::string> keys_;
    std::deque<ViewChange> viewChanges_;
};
