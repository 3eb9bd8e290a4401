#pragma once
// What the tests ask of the X server itself, past wxWidgets: the mouse wheel (wxWidgets' input simulator has
// none), a double click, keys that do not repeat, whether a window is on the screen, the stacking of
// top-level windows, which a window manager decides, and whether the window manager has done what it was
// asked.
#include <chrono>
#include <string>

// How long a wait for the X server, the window manager or the editor lasts before the test fails: far past any
// machine's pace (a step takes well under a second alone and a few seconds beside a busy neighbour), so that
// only an event that never comes runs into it.
inline constexpr std::chrono::seconds kPatience{180};

// Waits until the X server has handled everything asked of it on the connection (the toolkit's is
// wxGetX11Display()); true when events it sent meanwhile wait there to be handled.
bool RoundTrip(void* connection);
// Notches away from the user (positive) or toward; sideways: to the right (positive) or left. False without
// a server that takes XTest input.
bool TurnMouseWheel(int notches);
bool TurnMouseWheelSideways(int notches);
// Two clicks of the left button where the pointer is, given to the server at once: however loaded the
// machine, the two are as close together as a quick hand makes them.
bool DoubleClick();
// Keys a test presses in a window of its choice.
enum class XKey
{
    Escape,
    Return,
};
// Gives the keyboard to the top-level window titled `title`, on the screen, and presses and releases the key
// there, as a user who clicks into the window first; false without a server that takes XTest input, or when no
// look found such a window within kPatience (one that missed it is taken again: a branch of the tree that went
// away during the walk, a window manager's frame among them, is not walked).
bool PressKeyIn(const std::string& title, XKey key);
// Exposes the whole top-level window titled `title`, as when a window that covered it goes away: its program
// is told to draw all of it again. False when no look found such a window on the screen within kPatience.
bool ExposeWindow(const std::string& title);
// Whether a window manager runs on the display.
bool WindowManagerRuns();
// Whether the top-level window titled `title` is on the screen (mapped by the window manager, if one runs).
bool ShownOnScreen(const std::string& title);
// Whether the top-level window titled `upper` is stacked above the one titled `lower`, both on screen; looked at
// again until a look found both, false when none did within kPatience.
bool StackedAbove(const std::string& upper, const std::string& lower);
// Returns once the window manager has handled everything the server passed it before the call (true), or
// after kPatience without an answer (false).
bool WindowManagerCaughtUp();

// While one lives, held keys do not repeat on the display: a key the test presses is one press, however long
// a loaded machine takes between its down and its up. The display's setting comes back afterwards.
// A window manager of the test program's own (e.g. "openbox"), started on the display and waited for until it
// has taken the display and answers, within kPatience; ended with the object. `failure` says why it is not
// there, empty once it is.
class WindowManager
{
public:
    explicit WindowManager(std::string program);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    std::string failure;

private:
    int pid = -1;
};

class KeysDoNotRepeat
{
public:
    KeysDoNotRepeat();
    ~KeysDoNotRepeat();
    KeysDoNotRepeat(const KeysDoNotRepeat&) = delete;
    KeysDoNotRepeat& operator=(const KeysDoNotRepeat&) = delete;

private:
    bool repeated = false;
};
