// What a window manager does with a window, and what a person sees of it, for the window tests,
// through the X protocol on DISPLAY: ask it to close (WM_DELETE_WINDOW, the close box), read its
// UTF-8 title (_NET_WM_NAME), where it lies on the root window, whether the pointer over it shows,
// and the root window as a PNG file to look at. False, "" or nothing when no display could be
// opened.
#pragma once
#include <optional>
#include <string>

bool askWindowToClose(unsigned long windowId);

// The window ended from outside without asking, from a connection of the test's own: destroyed,
// as another client may, or its program's connection killed (XKillClient), as a window manager
// does with a program that does not answer.
enum class OutsideEnd { DestroyWindow, KillClient };
bool endFromOutside(unsigned long windowId, OutsideEnd how);

// Requests from a connection of the test's own, each kind waited for: on a window it made and
// destroyed first (a name, a mapping and a property), or the same request refused twice for a
// bad value. False when no display could be opened.
enum class FailingRequests { OnGoneWindow, BadValueTwice };
bool sendFailingRequests(FailingRequests kind);

// A handler of the test's own as the process's X error handler, and whether it is the one now.
void installOwnXErrorHandler();
bool ownXErrorHandlerInstalled();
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
