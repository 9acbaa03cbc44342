// What a window manager does with a window, and what a person sees of it, for the window tests,
// through the X protocol on DISPLAY: ask it to close (WM_DELETE_WINDOW, the close box), read its
// UTF-8 title (_NET_WM_NAME), where it lies on the root window, whether the pointer over it shows,
// and the root window as a PNG file to look at. False, "" or nothing when no display could be
// opened.
#pragma once
#include <optional>
#include <string>

bool askWindowToClose(unsigned long windowId);
std::string windowTitle(unsigned long windowId);

struct RootPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
std::optional<RootPlace> placeOnRoot(unsigned long windowId);

// Whether the cursor the X server shows now has any pixel that is not fully transparent.
bool pointerVisible();

// The root window's pixels written to `path` as an RGB PNG; false when that failed.
bool saveRootScreenshot(const std::string& path);
