// What a window manager does with a window, for tests without one, through the X protocol on
// DISPLAY: ask it to close (WM_DELETE_WINDOW, the close box) and read its UTF-8 title
// (_NET_WM_NAME). False or "" when no display could be opened.
#pragma once
#include <string>

bool askWindowToClose(unsigned long windowId);
std::string windowTitle(unsigned long windowId);
