// Xlib's macros stay in this file.
#include "XWheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool TurnMouseWheel(int notches)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    const bool ok = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
    // Buttons 4 and 5 are the wheel's two ways.
    const unsigned button = notches > 0 ? 4u : 5u;
    for (int i = 0; ok && i < (notches > 0 ? notches : -notches); ++i)
    {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XFlush(display);
    XCloseDisplay(display);
    return ok;
}
