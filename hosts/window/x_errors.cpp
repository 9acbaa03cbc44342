#include "hosts/window/x_errors.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <utility>

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): kept: set and put back by the watch
std::function<void()> onDisplayLost;
XErrorHandler previousError = nullptr;  // the handlers the watch found
XIOErrorHandler previousLost = nullptr;
std::set<std::pair<int, int>> saidErrors;  // error code and request code of each error said, once a process
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// An error of a request on a window or another resource that is gone.
bool resourceGone(int errorCode)
{
    switch (errorCode) {
    case BadWindow:
    case BadDrawable:
    case BadPixmap:
    case BadCursor:
    case BadAtom: return true;
    default: return false;
    }
}

int passError(Display* display, XErrorEvent* error)
{
    if (resourceGone(error->error_code)) return 0;
    if (!saidErrors.emplace(error->error_code, error->request_code).second) return 0;
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::cerr << "zel: the X server refused a request (" << text << ", request " << int{error->request_code} << "."
              << int{error->minor_code} << "); the run goes on" << std::endl;
    return 0;
}

// Xlib ends the process when this returns: it never does.
int endOnLostDisplay(Display*)
{
    if (onDisplayLost) onDisplayLost();
    std::cout.flush();
    std::cerr << "zel: the connection to the X display was lost" << std::endl;
    std::_Exit(1);
}

}  // namespace

XErrorWatch::XErrorWatch(std::function<void()> displayLost)
{
    onDisplayLost = std::move(displayLost);
    previousError = XSetErrorHandler(passError);
    previousLost = XSetIOErrorHandler(endOnLostDisplay);
}

XErrorWatch::~XErrorWatch()
{
    XSetErrorHandler(previousError);
    XSetIOErrorHandler(previousLost);
    onDisplayLost = nullptr;
}
