// Touch on the window (SDL's finger events, on a touch-screen laptop) made into the gestures'
// samples, mapped through the layout the window paints: the picture's 4:3 rectangle, above the
// status band where there is one. Only a screen's own touches count (a touchpad moves the mouse),
// and the mouse events SDL makes of touches are dropped, the gestures giving the pointer instead.
// Nothing here fails: a touch that makes no sense releases at its last point.
#pragma once
#include <SDL.h>

#include "hosts/screen/status_band.h"
#include "hosts/screen/touch_gestures.h"
#include "hosts/touch_pointer.h"

// The gestures' sample of a finger event (SDL_FINGERDOWN, SDL_FINGERMOTION or SDL_FINGERUP) over a
// window of windowWidth x windowHeight points whose output has outputWidth x outputHeight pixels,
// with the status in `place`.
TouchSample touchSampleOf(const SDL_Event& event, int windowWidth, int windowHeight, int outputWidth, int outputHeight,
                          StatusPlace place);

// True when the event was a touch's, or a mouse event SDL made of one: nothing else is to take
// it. A touch screen's finger goes to `touch`.
bool takeWindowTouch(const SDL_Event& event, SDL_Window* window, StatusPlace place, TouchPointer& touch);
