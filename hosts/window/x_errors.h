// The X connections' errors while the window host runs. A request on a window or another
// resource that is gone (destroyed meanwhile by a window manager or another client) fails
// harmlessly and passes unsaid; any other error is said once per kind on standard error, and the
// run goes on. When a connection itself breaks (the X server went away, or a window manager
// killed the connection), `displayLost` runs and the process ends with status 1, since Xlib
// cannot go on without it. Xlib's handlers belong to the whole process: the watch is made before
// SDL opens its connections, so that SDL's own handler, which it puts over the one it finds and
// takes away when it closes them, passes each error on to the watch's; the watch puts back the
// handlers it found when it goes, after SDL has closed.
#pragma once
#include <functional>

class XErrorWatch {
public:
    explicit XErrorWatch(std::function<void()> displayLost);
    ~XErrorWatch();
    XErrorWatch(const XErrorWatch&) = delete;
    XErrorWatch& operator=(const XErrorWatch&) = delete;
};
