#include "tests/hosts/window/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>

#include <vector>

bool askWindowToClose(unsigned long windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, windowId, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

bool endFromOutside(unsigned long windowId, OutsideEnd how)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    if (how == OutsideEnd::DestroyWindow) XDestroyWindow(display, windowId);
    else XKillClient(display, windowId);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool sendFailingRequests(FailingRequests kind)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    if (kind == FailingRequests::OnGoneWindow) {
        const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(display, gone);
        XStoreName(display, gone, "ZEL");
        XMapWindow(display, gone);
        XChangeProperty(display, gone, XInternAtom(display, "WM_CLASS", False), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("zel"), 3);
    } else {
        for (int twice = 0; twice < 2; ++twice) XFreePixmap(display, XCreatePixmap(display, root, 0, 0, 1));
    }
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

namespace {
int ownErrorHandler(Display*, XErrorEvent*) { return 0; }
}  // namespace

void installOwnXErrorHandler() { XSetErrorHandler(ownErrorHandler); }

bool ownXErrorHandlerInstalled()
{
    const XErrorHandler now = XSetErrorHandler(ownErrorHandler);
    return now == ownErrorHandler;
}

std::string windowTitle(unsigned long windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, windowId, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    XCloseDisplay(display);
    return title;
}

std::optional<RootPlace> placeOnRoot(unsigned long windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<RootPlace> place;
    XWindowAttributes attributes{};
    Window child = 0;
    int left = 0, top = 0;
    if (XGetWindowAttributes(display, windowId, &attributes) &&
        XTranslateCoordinates(display, windowId, DefaultRootWindow(display), 0, 0, &left, &top, &child))
        place = RootPlace{left, top, attributes.width, attributes.height};
    XCloseDisplay(display);
    return place;
}

bool pointerVisible()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool visible = false;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        for (int i = 0; i < image->width * image->height; ++i) visible |= (image->pixels[i] >> 24) != 0;
        XFree(image);
    }
    XCloseDisplay(display);
    return visible;
}

bool saveRootScreenshot(const std::string& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    bool written = false;
    if (image) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(attributes.width) * attributes.height * 3);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                unsigned char* out = &rgb[(static_cast<std::size_t>(y) * attributes.width + x) * 3];
                out[0] = static_cast<unsigned char>(pixel >> 16);
                out[1] = static_cast<unsigned char>(pixel >> 8);
                out[2] = static_cast<unsigned char>(pixel);
            }
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(attributes.width);
        png.height = static_cast<png_uint_32>(attributes.height);
        png.format = PNG_FORMAT_RGB;
        written = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return written;
}
