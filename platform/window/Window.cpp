#include "platform/window/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/core/CodePage.h"

namespace platform
{
namespace
{

int liveWindows = 0;
SDL_Window* newestWindow = nullptr;
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int)
{
    stopSignal = 1;
}

// The X display our windows live on, once one is made there, and whether its connection broke. Xlib's own
// answer to a broken connection is exit() from inside whatever call noticed it: the exit handlers then tear
// the windows down through calls that wait for the gone server's events and spin for ever. Instead the call
// returns, the next pump delivers a close, and the run ends as one the player closed.
Display* windowDisplay = nullptr;
std::atomic<bool> displayLost{false};
bool lossDelivered = false;
XIOErrorHandler otherIOErrorHandler = nullptr;

extern "C" int OnXIOError(Display* display)
{
    if (display != nullptr && display == windowDisplay)
    {
        std::fprintf(stderr, "X connection to %s broken: the window is gone, the run stops\n",
                     DisplayString(display));
        return 0;
    }
    // Another toolkit's connection keeps the behaviour it expects.
    return otherIOErrorHandler != nullptr ? otherIOErrorHandler(display) : 0;
}

extern "C" void OnXDisplayLost(Display*, void*)
{
    displayLost = true;
}

// Watches the X connection of a window made on the X11 driver (once: every window shares SDL's display).
void WatchDisplay(SDL_Window* w)
{
    if (windowDisplay != nullptr)
    {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
    {
        return;
    }
    windowDisplay = info.info.x11.display;
    otherIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    XSetIOErrorExitHandler(windowDisplay, OnXDisplayLost, nullptr);
}

bool VideoReady()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        return true;
    }
    // Our own handlers turn SIGINT/SIGTERM into a close message; SDL's would only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With no Wayland session to reach, SDL's Wayland probe complains on standard error before it gives up;
    // such a machine (a server) skips it and ends on the offscreen driver when X is not there either.
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("XDG_RUNTIME_DIR") == nullptr)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
    }
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The virtual-key code of a key, for the keys that have a meaning to the engine's listeners; 0 for others.
std::uint64_t VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
    {
        return static_cast<std::uint64_t>('A' + (key - SDLK_a));
    }
    if ((key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE)
    {
        return static_cast<std::uint64_t>(key);
    }
    switch (key)
    {
    case SDLK_BACKSPACE:
        return kVkBack;
    case SDLK_TAB:
        return kVkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return kVkReturn;
    case SDLK_ESCAPE:
        return kVkEscape;
    default:
        return 0;
    }
}

void DeliverWindowEvent(const SDL_WindowEvent& e, const std::function<void(const WindowMessage&)>& deliver)
{
    WindowMessage m;
    m.window = SDL_GetWindowFromID(e.windowID);
    switch (e.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        m.message = kWmClose;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        m.message = kWmSize;
        m.lparam = PackLParam(e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_MOVED:
        m.message = kWmMove;
        m.lparam = PackLParam(e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m.message = kWmActivate;
        m.wparam = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m.message = kWmActivate;
        m.wparam = 0;
        break;
    default:
        return;
    }
    deliver(m);
}

} // namespace

std::unique_ptr<Window> Window::Create(const std::string& titleUtf8, int left, int top, int width, int height,
                                       bool fullScreen, std::string& error)
{
    if (!VideoReady())
    {
        error = SDL_GetError();
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen)
    {
        // A mode change to 800x600 is refused or crops on most desktops today: cover the desktop instead,
        // made at its size too for X servers without a window manager to apply the full-screen state.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        SDL_Rect desktop{};
        if (SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
        {
            left = desktop.x;
            top = desktop.y;
            width = desktop.w;
            height = desktop.h;
        }
    }
    else
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    SDL_Window* w = SDL_CreateWindow(titleUtf8.c_str(), left, top, width, height, flags);
    if (w == nullptr)
    {
        error = SDL_GetError();
        if (liveWindows == 0)
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        return nullptr;
    }
    ++liveWindows;
    newestWindow = w;
    WatchDisplay(w);
    // Controllers keep reporting while another window has the focus, as DirectInput's did.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return std::unique_ptr<Window>(new Window(w));
}

Window::~Window()
{
    auto* w = static_cast<SDL_Window*>(window);
    if (newestWindow == w)
    {
        newestWindow = nullptr;
    }
    --liveWindows;
    // Without its server, taking the window down waits for events that never come; the process is ending.
    if (displayLost)
    {
        return;
    }
    SDL_DestroyWindow(w);
    if (liveWindows == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void Window::Show()
{
    SDL_ShowWindow(static_cast<SDL_Window*>(window));
}

void Window::ClientSize(int& width, int& height) const
{
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, &height);
}

void Window::HideCursor()
{
    SDL_ShowCursor(SDL_DISABLE);
}

void ShowMouseCursor()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        SDL_ShowCursor(SDL_ENABLE);
    }
}

bool Headless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void* ForegroundWindow()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return nullptr;
    }
    if (Headless())
    {
        return newestWindow;
    }
    return SDL_GetKeyboardFocus();
}

bool DesktopRect(int& left, int& top, int& right, int& bottom)
{
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!VideoReady())
    {
        return false;
    }
    SDL_Rect r{};
    const bool ok = SDL_GetDisplayBounds(0, &r) == 0;
    if (ok)
    {
        left = r.x;
        top = r.y;
        right = r.x + r.w;
        bottom = r.y + r.h;
    }
    if (!started && liveWindows == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return ok;
}

void PumpMessages(const std::function<void(const WindowMessage&)>& deliver)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0)
        {
            switch (e.type)
            {
            case SDL_QUIT:
                deliver(WindowMessage{nullptr, kWmClose, 0, 0});
                break;
            case SDL_WINDOWEVENT:
                DeliverWindowEvent(e.window, deliver);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const std::uint64_t vk = VirtualKey(e.key.keysym.sym);
                if (vk == 0)
                {
                    break;
                }
                void* target = SDL_GetWindowFromID(e.key.windowID);
                const bool down = e.type == SDL_KEYDOWN;
                deliver(WindowMessage{target, down ? kWmKeyDown : kWmKeyUp, vk, 0});
                // Win32's message translation turns these keys into characters; SDL's text input does not.
                if (down && (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape))
                {
                    deliver(WindowMessage{target, kWmChar, vk, 0});
                }
                break;
            }
            case SDL_TEXTINPUT: {
                void* target = SDL_GetWindowFromID(e.text.windowID);
                for (char16_t unit : Utf16FromUtf8(e.text.text))
                {
                    deliver(WindowMessage{target, kWmChar, unit, 0});
                }
                break;
            }
            default:
                break;
            }
        }
    }
    if (stopSignal != 0)
    {
        stopSignal = 0;
        deliver(WindowMessage{nullptr, kWmClose, 0, 0});
    }
    if (displayLost && !lossDelivered)
    {
        lossDelivered = true;
        deliver(WindowMessage{nullptr, kWmClose, 0, 0});
    }
}

bool DisplayLost()
{
    return displayLost;
}

void CatchStopSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace platform
