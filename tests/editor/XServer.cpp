// Xlib's macros stay in this file.
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

bool PressButtons(unsigned button, int times)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor) == 0)
    {
        return false;
    }
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent(display.get(), button, True, CurrentTime);
        XTestFakeButtonEvent(display.get(), button, False, CurrentTime);
    }
    XFlush(display.get());
    return true;
}

// Windows come and go while a test looks through the tree (a dialog closing, a window manager's frame):
// one gone between the listing and the question is simply not there, where Xlib's own handler would end the
// program. Lives on the stack after the display it covers.
class WindowsMayGo
{
public:
    explicit WindowsMayGo(Display* display) : display(display), previous(XSetErrorHandler(&Ignore)) {}
    ~WindowsMayGo()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    WindowsMayGo(const WindowsMayGo&) = delete;
    WindowsMayGo& operator=(const WindowsMayGo&) = delete;

private:
    static int Ignore(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

    Display* display;
    int (*previous)(Display*, XErrorEvent*);
};

std::vector<Window> Children(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

std::string TitleOf(Display* display, Window window)
{
    XTextProperty property{};
    std::string title;
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr)
    {
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

bool Viewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The titled client window under `window` (itself included) that is on screen, else 0.
Window FindTitled(Display* display, Window window, const std::string& title, int depth = 0)
{
    if (TitleOf(display, window) == title)
    {
        return Viewable(display, window) ? window : 0;
    }
    if (depth > 4)
    {
        return 0;
    }
    for (const Window child : Children(display, window))
    {
        if (const Window found = FindTitled(display, child, title, depth + 1))
        {
            return found;
        }
    }
    return 0;
}

// Whether the titled client window lies under `window` (itself included) and is on screen.
bool Holds(Display* display, Window window, const std::string& title)
{
    return FindTitled(display, window, title) != 0;
}

// A look that missed a window may only have lost its walk to another window that went away: a step that acts on
// a window looks again, this long apart, until kPatience has passed.
constexpr std::chrono::milliseconds kLookAgain{50};

// The titled client window on the screen (under a window manager's frame, if one runs), else 0 after kPatience.
Window ShownTitled(Display* display, const std::string& title)
{
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    for (;;)
    {
        {
            const WindowsMayGo gone(display);
            for (const Window window : Children(display, DefaultRootWindow(display)))
            {
                if (Viewable(display, window))
                {
                    if (const Window found = FindTitled(display, window, title))
                    {
                        return found;
                    }
                }
            }
        }
        if (std::chrono::steady_clock::now() > limit)
        {
            return 0;
        }
        std::this_thread::sleep_for(kLookAgain);
    }
}

// Whether a window manager has taken the display: it names its own window on the root.
bool ManagerNamed(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr)
    {
        XFree(data);
    }
    return found;
}

} // namespace

bool RoundTrip(void* connection)
{
    auto* display = static_cast<Display*>(connection);
    XSync(display, False);
    return XPending(display) > 0;
}

bool TurnMouseWheel(int notches)
{
    // Buttons 4 and 5 are the wheel's two ways.
    return PressButtons(notches > 0 ? 4u : 5u, notches > 0 ? notches : -notches);
}

bool TurnMouseWheelSideways(int notches)
{
    // Buttons 6 and 7: left and right.
    return PressButtons(notches > 0 ? 7u : 6u, notches > 0 ? notches : -notches);
}

bool DoubleClick()
{
    return PressButtons(1u, 2);
}

bool PressKeyIn(const std::string& title, XKey key)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr || XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor) == 0)
    {
        return false;
    }
    const Window target = ShownTitled(display.get(), title);
    if (target == 0)
    {
        return false;
    }
    {
        const WindowsMayGo gone(display.get());
        XSetInputFocus(display.get(), target, RevertToParent, CurrentTime);
    }
    const KeyCode code = XKeysymToKeycode(display.get(), key == XKey::Escape ? XK_Escape : XK_Return);
    XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool ExposeWindow(const std::string& title)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return false;
    }
    const Window target = ShownTitled(display.get(), title);
    if (target != 0)
    {
        const WindowsMayGo gone(display.get());
        XClearArea(display.get(), target, 0, 0, 0, 0, True);
    }
    return target != 0;
}

bool WindowManagerRuns()
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    return display != nullptr && ManagerNamed(display.get());
}

bool ShownOnScreen(const std::string& title)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return false;
    }
    const WindowsMayGo gone(display.get());
    for (const Window window : Children(display.get(), DefaultRootWindow(display.get())))
    {
        if (Viewable(display.get(), window) && Holds(display.get(), window, title))
        {
            return true;
        }
    }
    return false;
}

bool StackedAbove(const std::string& upper, const std::string& lower)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return false;
    }
    // The root's children come bottom first; a window manager's frames stand there for their clients. A look
    // that missed either window is taken again, as ShownTitled does.
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    for (;;)
    {
        int upperAt = -1;
        int lowerAt = -1;
        {
            const WindowsMayGo gone(display.get());
            const std::vector<Window> stack = Children(display.get(), DefaultRootWindow(display.get()));
            for (int i = 0; i < static_cast<int>(stack.size()); ++i)
            {
                if (!Viewable(display.get(), stack[static_cast<std::size_t>(i)]))
                {
                    continue;
                }
                if (Holds(display.get(), stack[static_cast<std::size_t>(i)], upper))
                {
                    upperAt = i;
                }
                if (Holds(display.get(), stack[static_cast<std::size_t>(i)], lower))
                {
                    lowerAt = i;
                }
            }
        }
        if (upperAt >= 0 && lowerAt >= 0)
        {
            return upperAt > lowerAt;
        }
        if (std::chrono::steady_clock::now() > limit)
        {
            return false;
        }
        std::this_thread::sleep_for(kLookAgain);
    }
}

bool WindowManagerCaughtUp()
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return false;
    }
    Display* const x = display.get();
    const Window root = DefaultRootWindow(x);
    // The window manager answers for a window that is not shown at once, in its turn among the events the
    // server passed it: the extents it would give the test's own window, which is never shown.
    const Window probe = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(x);
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < limit)
    {
        while (!answered && XPending(x) > 0)
        {
            XEvent event{};
            XNextEvent(x, &event);
            answered = event.type == PropertyNotify && event.xproperty.window == probe &&
                       event.xproperty.atom == extents;
        }
        if (!answered)
        {
            pollfd connection{ConnectionNumber(x), POLLIN, 0};
            poll(&connection, 1, 100);
        }
    }
    XDestroyWindow(x, probe);
    return answered;
}

KeysDoNotRepeat::KeysDoNotRepeat()
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        return;
    }
    XKeyboardState state{};
    XGetKeyboardControl(display.get(), &state);
    repeated = state.global_auto_repeat == AutoRepeatModeOn;
    XAutoRepeatOff(display.get());
    XSync(display.get(), False);
}

KeysDoNotRepeat::~KeysDoNotRepeat()
{
    if (!repeated)
    {
        return;
    }
    if (const DisplayPtr display(XOpenDisplay(nullptr)); display != nullptr)
    {
        XAutoRepeatOn(display.get());
        XSync(display.get(), False);
    }
}

WindowManager::WindowManager(std::string program)
{
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr)
    {
        failure = "no X display";
        return;
    }
    Display* const x = display.get();
    const Window root = DefaultRootWindow(x);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    XSelectInput(x, root, PropertyChangeMask);
    XSync(x, False);
    if (ManagerNamed(x))
    {
        failure = "another window manager runs on the display";
        return;
    }
    // Its messages go to the test's own error output, where a start that fails says why.
    posix_spawn_file_actions_t files{};
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string configuration = "/dev/null";
    char* const arguments[] = {program.data(), const_cast<char*>("--sm-disable"),
                               const_cast<char*>("--config-file"), configuration.data(), nullptr};
    const int spawned = posix_spawnp(&pid, program.c_str(), &files, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
    {
        pid = -1;
        failure = program + " could not be started";
        return;
    }
    // Taken once it names its window on the root: a property change the server tells of.
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    while (!ManagerNamed(x))
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            failure = program + " ended (" +
                      (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status))) +
                      ") before it took the display";
            return;
        }
        if (std::chrono::steady_clock::now() > limit)
        {
            failure = program + " had not taken the display after " + std::to_string(kPatience.count()) + " s";
            return;
        }
        bool changed = false;
        while (XPending(x) > 0)
        {
            XEvent event{};
            XNextEvent(x, &event);
            changed = changed || (event.type == PropertyNotify && event.xproperty.atom == check);
        }
        if (!changed)
        {
            // The wake-up is only there to notice a manager that ended without a word.
            pollfd connection{ConnectionNumber(x), POLLIN, 0};
            poll(&connection, 1, 100);
        }
    }
    // And at work: it answers a request in its turn among the server's events.
    if (!WindowManagerCaughtUp())
    {
        failure = program + " took the display but does not answer";
    }
}

WindowManager::~WindowManager()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
