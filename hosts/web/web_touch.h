// The page's touch and pen input for the browser host: the samples the page queued, in canvas and
// CSS pixels, through the shared gestures to the pointer and the keys; a pinch goes back to the
// page as a change of its view. Nothing here fails: a sample that makes no sense releases.
#pragma once
#include <deque>
#include <string>

#include "hosts/pointer.h"
#include "hosts/screen/screen_layout.h"
#include "hosts/screen/touch_gestures.h"

class WebTouch {
public:
    // The page's next touch sample, over a canvas with this layout.
    void takeSample(const ScreenLayout& layout);
    // The "Tools" control went down (1) or up (0).
    void takeTools(int down);
    void setKeyWait(KeyWait wait) { gestures_.setKeyWait(wait); }
    // Passes the time; hands keys over to `keys` and view changes to the page.
    void pass(std::deque<std::string>& keys);
    // One pointer step for a poll (true when one was waiting), or all of them.
    bool stepPointer(Pointer& pointer);
    void catchUp(Pointer& pointer);
    bool stepsWaiting() const { return gestures_.stepsWaiting(); }
    // How long a wait may last before the time alone changes a gesture (negative: no limit).
    double msUntilDue() const;

private:
    TouchGestures gestures_;
};
