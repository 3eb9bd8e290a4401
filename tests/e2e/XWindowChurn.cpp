// Windows that come and go on the X server of DISPLAY without end, beside one that stays, titled by the first
// argument: what a toolkit's short-lived windows do to a walk of the window tree (a search, a listing), as often
// as the server takes them. Says "ready" once the steady window is on the screen; runs until it is ended.
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: x-window-churn TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "x-window-churn: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Window steady = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    XStoreName(display, steady, argv[1]);
    XMapWindow(display, steady);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    // Each window named, mapped and destroyed, a round trip apart: the server's pace sets the churn's.
    for (;;)
    {
        const Window passing = XCreateSimpleWindow(display, root, 100, 0, 20, 20, 0, 0, 0);
        XStoreName(display, passing, "passing");
        XMapWindow(display, passing);
        XSync(display, False);
        XDestroyWindow(display, passing);
        XSync(display, False);
    }
}
