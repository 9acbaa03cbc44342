// Touch gestures as a host's pointer and keys take them, the same for every host with a touch
// screen: samples and the "Tools" control in, with the host's time in milliseconds; pointer steps
// into the Pointer (one a poll, or all at once), keys into the host's queue, a pinch's view
// changes to the host's view. Nothing here fails: what makes no sense releases the buttons.
#pragma once
#include <deque>
#include <optional>
#include <string>

#include "hosts/pointer.h"
#include "hosts/screen/touch_gestures.h"

class TouchPointer {
public:
    // Where the view can change (a page that magnifies), `showViewChange` takes a pinch's
    // changes; without it a pinch changes nothing.
    using ShowViewChange = void (*)(const ViewChange& change);
    explicit TouchPointer(ShowViewChange showViewChange = nullptr) : showViewChange_(showViewChange) {}

    void touch(const TouchSample& sample) { gestures_.touch(sample); }
    void tools(ControlPhase phase, double nowMs) { gestures_.tools(phase, nowMs); }
    void setKeyWait(KeyWait wait) { gestures_.setKeyWait(wait); }
    // Passes the time; hands the keys over to `keys` and the view changes to the view.
    void pass(double nowMs, std::deque<std::string>& keys);
    // The one pointer step a poll is given; true when more wait, for the poll after to take the
    // next at once.
    bool stepForPoll(Pointer& pointer);
    // Every step waiting (in a pause, where no poll looks at the steps between).
    void catchUp(Pointer& pointer);
    bool stepsWaiting() const { return gestures_.stepsWaiting(); }
    // How long after nowMs a wait may last before the time alone changes a gesture (none: no limit).
    std::optional<double> msUntilDue(double nowMs) const;

private:
    bool step(Pointer& pointer);

    TouchGestures gestures_;
    ShowViewChange showViewChange_;
};
