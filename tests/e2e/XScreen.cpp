/*
 * Copies the root window of the default X display into a ScreenImage over a connection opened and
 * closed within the call; when it answers false, the caller's image is left as it was.
 */
#include "e2e/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool GrabScreen(ScreenImage& screen)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    const bool grabbed = image != nullptr;
    if (grabbed)
    {
        screen.width = attributes.width;
        screen.height = attributes.height;
        screen.pixels.resize(static_cast<std::size_t>(screen.width) *
                             static_cast<std::size_t>(screen.height));
        for (int y = 0; y < screen.height; ++y)
        {
            for (int x = 0; x < screen.width; ++x)
            {
                // The mask keeps the low 24 bits of the pixel value. Rows follow one another
                // without gaps: at width 100, pixel (3, 2) goes to index 203, where At(3, 2) reads
                // it.
                screen.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) +
                              static_cast<std::size_t>(x)] = XGetPixel(image, x, y) & 0xFFFFFFul;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return grabbed;
}
