/*
 * Feeds hand-made SDL events into SDL's own queue and checks what the platform layer hands back
 * when it pumps them. The event helpers stamp each event with the window's ID, and Pump collects
 * the resulting messages in order of arrival. A pump straight after window creation empties the
 * queue, so that the comparison sees nothing but the pushed events. A second test checks focus and
 * desktop size.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/window/Window.h"

namespace
{

std::vector<platform::WindowMessage> Pump()
{
    std::vector<platform::WindowMessage> out;
    platform::PumpMessages([&](const platform::WindowMessage& m) { out.push_back(m); });
    return out;
}

SDL_Event WindowEvent(SDL_Window* window, Uint8 what, int a = 0, int b = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

SDL_Event KeyEvent(SDL_Window* window, Uint32 type, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.keysym.sym = key;
    return e;
}

TEST(PlatformWindow, EventsArriveAsWin32Messages)
{
    std::string error;
    auto window = platform::Window::Create("test", 0, 0, 320, 200, false, error);
    ASSERT_NE(window, nullptr) << error;
    auto* sdl = static_cast<SDL_Window*>(window->Handle());
    Pump(); // whatever the system said about the new window

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(sdl);
    // UTF-8 for U+00E9 and U+20AC: one text event has to come out as two character messages.
    std::strcpy(text.text.text, "\xC3\xA9\xE2\x82\xAC");
    std::vector<SDL_Event> events = {
        text,
        KeyEvent(sdl, SDL_KEYDOWN, SDLK_ESCAPE),
        KeyEvent(sdl, SDL_KEYDOWN, SDLK_q),
        KeyEvent(sdl, SDL_KEYUP, SDLK_q),
        KeyEvent(sdl, SDL_KEYDOWN, SDLK_F1),
        WindowEvent(sdl, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480),
        WindowEvent(sdl, SDL_WINDOWEVENT_MOVED, -5, 20),
        WindowEvent(sdl, SDL_WINDOWEVENT_FOCUS_LOST),
        WindowEvent(sdl, SDL_WINDOWEVENT_CLOSE),
    };
    for (SDL_Event& e : events)
    {
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    const std::vector<platform::WindowMessage> messages = Pump();

    struct Expected
    {
        std::uint32_t message;
        std::uint64_t wparam;
        std::int64_t lparam;
    };
    // Nine events give ten messages. The text gives two characters, and Escape gives a key message
    // plus a character, while Q gives key messages alone and F1 nothing. Size and move pack the
    // second value above the low 16 bits: x = -5 is cut to 0xFFFB, so with y = 20 the parameter is
    // 0x14FFFB.
    const std::vector<Expected> expected = {
        {platform::kWmChar, 0xE9, 0},
        {platform::kWmChar, 0x20AC, 0},
        {platform::kWmKeyDown, platform::kVkEscape, 0},
        {platform::kWmChar, platform::kVkEscape, 0},
        {platform::kWmKeyDown, 'Q', 0},
        {platform::kWmKeyUp, 'Q', 0},
        {platform::kWmSize, 0, (480 << 16) | 640},
        {platform::kWmMove, 0, (20 << 16) | 0xFFFB},
        {platform::kWmActivate, 0, 0},
        {platform::kWmClose, 0, 0},
    };
    // Must stop the test on a mismatch, since the loop indexes messages by the expected count.
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(messages[i].window, window->Handle()) << i;
        EXPECT_EQ(messages[i].message, expected[i].message) << i;
        EXPECT_EQ(messages[i].wparam, expected[i].wparam) << i;
        EXPECT_EQ(messages[i].lparam, expected[i].lparam) << i;
    }
}

TEST(PlatformWindow, HeadlessTheNewestWindowHasTheFocus)
{
    std::string error;
    auto first = platform::Window::Create("first", 0, 0, 64, 64, false, error);
    auto second = platform::Window::Create("second", 0, 0, 64, 64, false, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(platform::ForegroundWindow(), second->Handle());
    int left = -1, top = -1, right = 0, bottom = 0;
    EXPECT_TRUE(platform::DesktopRect(left, top, right, bottom));
    EXPECT_GT(right - left, 0);
    EXPECT_GT(bottom - top, 0);
}

} // namespace
