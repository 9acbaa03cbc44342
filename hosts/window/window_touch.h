// Touch on the window (SDL's finger events, on a touch-screen laptop) through the shared gestures
// to the pointer and the keys. Only a screen's own touches count (a touchpad moves the mouse), and
// the mouse events SDL makes of touches are dropped, the gestures giving the pointer instead.
// Nothing here fails: a touch that makes no sense releases at its last point.
#pragma once
#include <SDL.h>

#include <deque>
#include <string>

#include "hosts/pointer.h"
#include "hosts/screen/touch_gestures.h"

// The gestures' sample of a finger event (SDL_FINGERDOWN, SDL_FINGERMOTION or SDL_FINGERUP) over a
// window of windowWidth x windowHeight points whose output has outputWidth x outputHeight pixels.
TouchSample touchSampleOf(const SDL_Event& event, int windowWidth, int windowHeight, int outputWidth, int outputHeight);

class WindowTouch {
public:
    // True when the event was a touch's, or a mouse event SDL made of one: nothing else is to
    // take it.
    bool take(const SDL_Event& event, SDL_Window* window);
    void setKeyWait(KeyWait wait) { gestures_.setKeyWait(wait); }
    // Passes the time and hands the keys over; a window shows the whole screen, so a pinch
    // changes nothing.
    void pass(std::deque<std::string>& keys);
    // One pointer step for a poll (true when one was waiting), or all of them.
    bool stepPointer(Pointer& pointer);
    void catchUp(Pointer& pointer);
    bool stepsWaiting() const { return gestures_.stepsWaiting(); }
    // How long a wait may last before the time alone changes a gesture (negative: no limit).
    int msUntilDue() const;

private:
    TouchGestures gestures_;
};
