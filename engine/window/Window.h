#pragma once
// The engine window: the one top-level window the engine renders into. Messages reach a global window
// procedure that serves the published window (the one being created, shown or pumped) and routes each
// message to the first registered handler that takes its number. The engine registers handlers for typed
// characters, size, move and close; the intro movie player adds one for key-down.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Lock.h"

class kxWindow;

class kxWindowHandler
{
public:
    virtual ~kxWindowHandler() = default;
    virtual std::int64_t Handle(kxWindow* window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) = 0;

    // The message numbers it takes.
    std::vector<std::uint32_t> messages;
};

class kxWindow
{
public:
    // A window with the given client rectangle. Always returns an object; when the system cannot make the
    // window the failure is logged and `hwnd` stays null.
    static std::unique_ptr<kxWindow> Create(const std::u16string& title, int left, int top, int right, int bottom,
                                            bool fullScreen);

    virtual ~kxWindow();
    kxWindow(const kxWindow&) = delete;
    kxWindow& operator=(const kxWindow&) = delete;

    virtual void Show() = 0;
    virtual void PumpMessages() = 0;
    // Whether this window is the desktop's foreground window.
    virtual bool IsForeground() const = 0;
    // Re-reads the client size into width, height, right and bottom.
    virtual void ReadClientSize() {}

    // The window lock: held while a window is published (created, shown, pumped) and while the window
    // procedure runs; it guards the published window, the handler list and the count of live windows.
    static kxCriticalSection& WindowLock();

    // Take the window lock and publish the window, and the reverse; around code that runs a message loop
    // of its own.
    static void LockCurrent(kxWindow* window) VR_ACQUIRE(WindowLock());
    static void UnlockCurrent() VR_RELEASE(WindowLock());

    // The handler list, in registration order (not owned).
    static void AddHandler(kxWindowHandler* handler);
    // Removes the first entry equal to it.
    static void RemoveHandler(kxWindowHandler* handler);

    // The window procedure.
    static std::int64_t WindowProcedure(void* hwnd, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);

    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int right = 0;
    int bottom = 0;
    bool fullScreen = false;
    // The system window (an SDL window here); the video device creates its context on it.
    void* hwnd = nullptr;

protected:
    kxWindow();
};
