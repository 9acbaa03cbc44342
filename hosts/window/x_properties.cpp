#include "hosts/window/x_properties.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct XWindow {
    Display* display;
    Window window;
};

std::optional<XWindow> xWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return XWindow{info.info.x11.display, info.info.x11.window};
}

// A window named by a property may be gone: the error that reading it gives is no failure.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// The window ids or atoms of a property of 32-bit items on `window`.
std::vector<unsigned long> longsOf(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actualType,
                           &format, &count, &left, &data) == Success &&
        data) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        if (format == 32) items.assign(first, first + count);
        XFree(data);
    }
    return items;
}

}  // namespace

void setStandardWindowName(SDL_Window* window, const std::string& utf8Text)
{
    const std::optional<XWindow> x = xWindowOf(window);
    if (!x) return;
    char* list[] = {const_cast<char*>(utf8Text.c_str())};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(x->display, list, 1, XStdICCTextStyle, &property) < Success) return;
    XSetWMName(x->display, x->window, &property);
    XFree(property.value);
    XFlush(x->display);
}

// A window manager that follows the desktop conventions names a window of its own on the root
// window and on that window itself, and lists the full-screen state among those it supports.
XWindowManager windowManagerOf(SDL_Window* window)
{
    const std::optional<XWindow> x = xWindowOf(window);
    if (!x) return XWindowManager::Absent;
    const Window root = DefaultRootWindow(x->display);
    const auto check = longsOf(x->display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1) return XWindowManager::Absent;
    XSync(x->display, False);
    const auto previous = XSetErrorHandler(ignoreError);
    const bool running = longsOf(x->display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
    XSync(x->display, False);
    XSetErrorHandler(previous);
    if (!running) return XWindowManager::Absent;
    const Atom fullScreen = XInternAtom(x->display, "_NET_WM_STATE_FULLSCREEN", False);
    const auto supported = longsOf(x->display, root, "_NET_SUPPORTED", XA_ATOM);
    return std::find(supported.begin(), supported.end(), fullScreen) != supported.end()
               ? XWindowManager::MakesFullScreen
               : XWindowManager::Plain;
}

bool destroysWindow(const SDL_SysWMEvent& event, SDL_Window* window)
{
    if (!event.msg || event.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.msg->msg.x11.event;
    const std::optional<XWindow> own = xWindowOf(window);
    return x.type == DestroyNotify && own && x.xdestroywindow.window == own->window;
}
