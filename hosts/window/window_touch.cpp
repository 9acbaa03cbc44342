#include "hosts/window/window_touch.h"

#include <cmath>

#include "hosts/screen/screen_layout.h"

namespace {

TouchPhase phaseOf(Uint32 type)
{
    switch (type) {
    case SDL_FINGERDOWN: return TouchPhase::Down;
    case SDL_FINGERUP: return TouchPhase::Up;
    default: return TouchPhase::Move;
    }
}

}  // namespace

TouchSample touchSampleOf(const SDL_Event& event, int windowWidth, int windowHeight, int outputWidth, int outputHeight,
                          StatusPlace place)
{
    // The finger's place is a fraction of the window, in points for the gestures and in output
    // pixels for the screen under it.
    const SDL_TouchFingerEvent& finger = event.tfinger;
    const OutputRect layout = layOutOutput(outputWidth, outputHeight, place).picture;
    TouchSample sample;
    sample.id = static_cast<int>(finger.fingerId);
    sample.phase = phaseOf(event.type);
    sample.viewX = finger.x * windowWidth;
    sample.viewY = finger.y * windowHeight;
    sample.column = screenColumnAt(layout, static_cast<int>(std::floor(finger.x * outputWidth)));
    sample.row = screenRowAt(layout, static_cast<int>(std::floor(finger.y * outputHeight)));
    sample.timeMs = finger.timestamp;
    return sample;
}

bool takeWindowTouch(const SDL_Event& event, SDL_Window* window, StatusPlace place, TouchPointer& touch)
{
    switch (event.type) {
    case SDL_MOUSEMOTION: return event.motion.which == SDL_TOUCH_MOUSEID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.which == SDL_TOUCH_MOUSEID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: break;
    default: return false;
    }
    if (SDL_GetTouchDeviceType(event.tfinger.touchId) != SDL_TOUCH_DEVICE_DIRECT) return true;
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w <= 0 || surface->h <= 0) return true;
    touch.touch(touchSampleOf(event, windowWidth, windowHeight, surface->w, surface->h, place));
    return true;
}
