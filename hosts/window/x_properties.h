// What the window needs of the X window system beyond SDL: its name in a standard encoding
// (WM_NAME as STRING, Latin-1, when the text fits it, else COMPOUND_TEXT), so that tools that find
// windows by name (xdotool search --name, wmctrl -l) find it; and whether a window manager runs
// (one that follows the desktop conventions; it gives the window a title bar), and whether it
// makes windows full screen when asked (_NET_WM_STATE_FULLSCREEN); and whether an event of the
// window system says that another client destroyed the window. They do nothing, or say none, on
// other video drivers or when the X server does not answer.
#pragma once
#include <SDL.h>

#include <string>

void setStandardWindowName(SDL_Window* window, const std::string& utf8Text);

enum class XWindowManager { Absent, Plain, MakesFullScreen };
XWindowManager windowManagerOf(SDL_Window* window);

// The window's DestroyNotify (SDL passes it on once SDL_SYSWMEVENT is enabled).
bool destroysWindow(const SDL_SysWMEvent& event, SDL_Window* window);
