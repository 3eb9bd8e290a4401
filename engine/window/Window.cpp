#include "engine/window/Window.h"

#include <algorithm>

#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "platform/core/CodePage.h"
#include "platform/window/Window.h"

namespace
{

// Lives to the very end with the lock: the engine object removes its handlers while the program exits.
std::vector<kxWindowHandler*>& Handlers() VR_REQUIRES(kxWindow::WindowLock())
{
    static auto* handlers = new std::vector<kxWindowHandler*>();
    return *handlers;
}

kxWindow* published VR_GUARDED_BY(kxWindow::WindowLock()) = nullptr;
int liveWindows VR_GUARDED_BY(kxWindow::WindowLock()) = 0;

// Publishes a window for a scope under the window lock; the previous one is published again afterwards.
class VR_SCOPED_CAPABILITY kxPublishGuard
{
public:
    explicit kxPublishGuard(kxWindow* window) VR_ACQUIRE(kxWindow::WindowLock())
        : guard(kxWindow::WindowLock()), before(published)
    {
        published = window;
    }
    ~kxPublishGuard() VR_RELEASE() { published = before; }
    kxPublishGuard(const kxPublishGuard&) = delete;
    kxPublishGuard& operator=(const kxPublishGuard&) = delete;

private:
    kxLockGuard guard;
    kxWindow* before;
};

class kxEngineWindow final : public kxWindow
{
public:
    kxEngineWindow(const std::u16string& title, int left, int top, int right, int bottom, bool isFullScreen)
    {
        fullScreen = isFullScreen;
        // Stopping the process from the shell closes the window instead, so the run ends cleanly.
        platform::CatchStopSignals();
        std::string error;
        {
            kxPublishGuard publish(this);
            native = platform::Window::Create(platform::Utf8FromUtf16(title), left, top, right - left, bottom - top,
                                              fullScreen, error);
        }
        if (native == nullptr)
        {
            LogMessage(gLog, "kxWindow: Failed creating window (%hs)", error.c_str());
            return;
        }
        hwnd = native->Handle();
        ReadClientSize();
        if (fullScreen)
        {
            native->HideCursor();
        }
    }

    void Show() override
    {
        kxPublishGuard publish(this);
        if (native != nullptr)
        {
            native->Show();
        }
    }

    void PumpMessages() override
    {
        kxPublishGuard publish(this);
        platform::PumpMessages([](const platform::WindowMessage& m)
                               { WindowProcedure(m.window, m.message, m.wparam, m.lparam); });
        if (!displayLossLogged && platform::DisplayLost())
        {
            displayLossLogged = true;
            LogMessage(gLog, "kxWindow: the display went away; the run stops");
        }
    }

    bool IsForeground() const override { return hwnd != nullptr && platform::ForegroundWindow() == hwnd; }

    void ReadClientSize() override
    {
        if (native != nullptr)
        {
            native->ClientSize(width, height);
        }
        right = x + width;
        bottom = y + height;
    }

private:
    std::unique_ptr<platform::Window> native;
    bool displayLossLogged = false;
};

} // namespace

kxCriticalSection& kxWindow::WindowLock()
{
    // Never destroyed, like the handler list it guards.
    static auto* lock = new kxCriticalSection();
    return *lock;
}

kxWindow::kxWindow()
{
    kxLockGuard guard(WindowLock());
    if (liveWindows == 0)
    {
        LogTrace(gLog, "kxWindow: Windowing system inited");
    }
    ++liveWindows;
}

kxWindow::~kxWindow()
{
    kxLockGuard guard(WindowLock());
    --liveWindows;
    if (published == this)
    {
        published = nullptr;
    }
}

std::unique_ptr<kxWindow> kxWindow::Create(const std::u16string& title, int left, int top, int right, int bottom,
                                           bool fullScreen)
{
    return std::make_unique<kxEngineWindow>(title, left, top, right, bottom, fullScreen);
}

void kxWindow::LockCurrent(kxWindow* window)
{
    WindowLock().Enter();
    published = window;
}

void kxWindow::UnlockCurrent()
{
    published = nullptr;
    WindowLock().Leave();
}

void kxWindow::AddHandler(kxWindowHandler* handler)
{
    kxLockGuard guard(WindowLock());
    Handlers().push_back(handler);
}

void kxWindow::RemoveHandler(kxWindowHandler* handler)
{
    kxLockGuard guard(WindowLock());
    auto& handlers = Handlers();
    const auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (it != handlers.end())
    {
        handlers.erase(it);
    }
}

std::int64_t kxWindow::WindowProcedure(void* handle, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam)
{
    kxLockGuard guard(WindowLock());
    if (published == nullptr)
    {
        return 0;
    }
    if (published->hwnd == nullptr && handle != nullptr)
    {
        published->hwnd = handle;
    }
    // Copied: a handler may add or remove handlers (the intro player's listener goes away this way).
    const std::vector<kxWindowHandler*> handlers = Handlers();
    for (kxWindowHandler* handler : handlers)
    {
        if (std::find(handler->messages.begin(), handler->messages.end(), message) != handler->messages.end())
        {
            return handler->Handle(published, message, wparam, lparam);
        }
    }
    // Nothing else needs answering here: there is no system menu to keep the menu key from, and the
    // platform layer closes nothing by itself.
    return 0;
}
