#pragma once
// The operating-system window under the engine's window: an SDL window made for OpenGL, whose events are
// handed on as the Win32 messages the engine's window procedure expects (close, size, move, activation,
// key-down and typed characters). SIGINT and SIGTERM arrive as a close message too, so a run stopped from
// the shell ends like one closed by the player. SDL's headers stay inside this library: the video device
// receives the window as an opaque handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform
{

// Message numbers, as Win32 numbers them.
constexpr std::uint32_t kWmDestroy = 2;
constexpr std::uint32_t kWmMove = 3;
constexpr std::uint32_t kWmSize = 5;
constexpr std::uint32_t kWmActivate = 6;
constexpr std::uint32_t kWmClose = 16;
constexpr std::uint32_t kWmQuit = 18;
constexpr std::uint32_t kWmKeyDown = 0x100;
constexpr std::uint32_t kWmKeyUp = 0x101;
constexpr std::uint32_t kWmChar = 0x102;
constexpr std::uint32_t kWmSysCommand = 274;
constexpr std::uint32_t kWmEnterSizeMove = 561;
constexpr std::uint64_t kScKeyMenu = 0xF100;

// Virtual-key codes of the keys whose key-down messages carry one the engine looks at.
constexpr std::uint64_t kVkBack = 8;
constexpr std::uint64_t kVkTab = 9;
constexpr std::uint64_t kVkReturn = 13;
constexpr std::uint64_t kVkEscape = 27;

struct WindowMessage
{
    void* window = nullptr; // the handle of the window it concerns (null: the thread as a whole)
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
};

// LOWORD/HIWORD packing of two 16-bit values, as Win32 packs sizes and positions.
constexpr std::int64_t PackLParam(int low, int high)
{
    return static_cast<std::int64_t>(static_cast<std::uint32_t>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16) |
                                     (static_cast<std::uint32_t>(low) & 0xFFFFu));
}

class Window
{
public:
    // A window whose client area is `width` by `height` at (left, top). Full screen covers the desktop at
    // its own size instead (no display mode change): the present scales the picture into it. Returns null,
    // with `error` set, when SDL cannot make it.
    static std::unique_ptr<Window> Create(const std::string& titleUtf8, int left, int top, int width, int height,
                                          bool fullScreen, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The SDL_Window, for the video device to create its GL context on.
    void* Handle() const { return window; }
    void Show();
    void ClientSize(int& width, int& height) const;
    void HideCursor();

private:
    explicit Window(void* sdlWindow) : window(sdlWindow) {}

    void* window;
};

// The window with the keyboard focus. Without a display (the offscreen or dummy video driver) nothing can
// take the focus away, so the most recently created window that still exists counts as focused.
void* ForegroundWindow();

// The mouse cursor shown again (an application of another toolkit takes over the same screen).
void ShowMouseCursor();

// Whether windows go nowhere a person sees them: no display, so SDL's offscreen (or dummy) driver serves.
bool Headless();

// The desktop's rectangle (display 0); false when there is no video.
bool DesktopRect(int& left, int& top, int& right, int& bottom);

// Removes every waiting event and hands it on as zero or more messages, in order. A stop signal received
// since the last pump is delivered as a close message of the whole thread (window null).
void PumpMessages(const std::function<void(const WindowMessage&)>& deliver);

// Whether the X server of our windows went away. The next PumpMessages delivers a close of the whole thread
// once; what is left to do must not wait on the display (no window or GL context is taken down through it).
bool DisplayLost();

// SIGINT and SIGTERM stop the run through the next PumpMessages instead of killing the process.
void CatchStopSignals();

} // namespace platform
