#include <SDL.h>

#include <array>

#include "platform/input/InputDevices.h"

namespace platform
{

namespace
{
struct Key
{
    int scancode;
    int code;
    const char* name;
};

// SDL scancodes (USB usages) to PC set-1 scan codes, extended keys + 0x80, with their English names.
constexpr Key kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1, "Escape"},
    {SDL_SCANCODE_1, 2, "1"},
    {SDL_SCANCODE_2, 3, "2"},
    {SDL_SCANCODE_3, 4, "3"},
    {SDL_SCANCODE_4, 5, "4"},
    {SDL_SCANCODE_5, 6, "5"},
    {SDL_SCANCODE_6, 7, "6"},
    {SDL_SCANCODE_7, 8, "7"},
    {SDL_SCANCODE_8, 9, "8"},
    {SDL_SCANCODE_9, 10, "9"},
    {SDL_SCANCODE_0, 11, "0"},
    {SDL_SCANCODE_MINUS, 12, "-"},
    {SDL_SCANCODE_EQUALS, 13, "="},
    {SDL_SCANCODE_BACKSPACE, 14, "Backspace"},
    {SDL_SCANCODE_TAB, 15, "Tab"},
    {SDL_SCANCODE_Q, 16, "Q"},
    {SDL_SCANCODE_W, 17, "W"},
    {SDL_SCANCODE_E, 18, "E"},
    {SDL_SCANCODE_R, 19, "R"},
    {SDL_SCANCODE_T, 20, "T"},
    {SDL_SCANCODE_Y, 21, "Y"},
    {SDL_SCANCODE_U, 22, "U"},
    {SDL_SCANCODE_I, 23, "I"},
    {SDL_SCANCODE_O, 24, "O"},
    {SDL_SCANCODE_P, 25, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 26, "["},
    {SDL_SCANCODE_RIGHTBRACKET, 27, "]"},
    {SDL_SCANCODE_RETURN, 28, "Enter"},
    {SDL_SCANCODE_LCTRL, 29, "Left Ctrl"},
    {SDL_SCANCODE_A, 30, "A"},
    {SDL_SCANCODE_S, 31, "S"},
    {SDL_SCANCODE_D, 32, "D"},
    {SDL_SCANCODE_F, 33, "F"},
    {SDL_SCANCODE_G, 34, "G"},
    {SDL_SCANCODE_H, 35, "H"},
    {SDL_SCANCODE_J, 36, "J"},
    {SDL_SCANCODE_K, 37, "K"},
    {SDL_SCANCODE_L, 38, "L"},
    {SDL_SCANCODE_SEMICOLON, 39, ";"},
    {SDL_SCANCODE_APOSTROPHE, 40, "'"},
    {SDL_SCANCODE_GRAVE, 41, "`"},
    {SDL_SCANCODE_LSHIFT, 42, "Left Shift"},
    {SDL_SCANCODE_BACKSLASH, 43, "\\"},
    {SDL_SCANCODE_NONUSHASH, 43, "\\"},
    {SDL_SCANCODE_Z, 44, "Z"},
    {SDL_SCANCODE_X, 45, "X"},
    {SDL_SCANCODE_C, 46, "C"},
    {SDL_SCANCODE_V, 47, "V"},
    {SDL_SCANCODE_B, 48, "B"},
    {SDL_SCANCODE_N, 49, "N"},
    {SDL_SCANCODE_M, 50, "M"},
    {SDL_SCANCODE_COMMA, 51, ","},
    {SDL_SCANCODE_PERIOD, 52, "."},
    {SDL_SCANCODE_SLASH, 53, "/"},
    {SDL_SCANCODE_RSHIFT, 54, "Right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, 55, "Num *"},
    {SDL_SCANCODE_LALT, 56, "Left Alt"},
    {SDL_SCANCODE_SPACE, 57, "Space"},
    {SDL_SCANCODE_CAPSLOCK, 58, "Caps Lock"},
    {SDL_SCANCODE_F1, 59, "F1"},
    {SDL_SCANCODE_F2, 60, "F2"},
    {SDL_SCANCODE_F3, 61, "F3"},
    {SDL_SCANCODE_F4, 62, "F4"},
    {SDL_SCANCODE_F5, 63, "F5"},
    {SDL_SCANCODE_F6, 64, "F6"},
    {SDL_SCANCODE_F7, 65, "F7"},
    {SDL_SCANCODE_F8, 66, "F8"},
    {SDL_SCANCODE_F9, 67, "F9"},
    {SDL_SCANCODE_F10, 68, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, "Num Lock"},
    {SDL_SCANCODE_SCROLLLOCK, 70, "Scroll Lock"},
    {SDL_SCANCODE_KP_7, 71, "Num 7"},
    {SDL_SCANCODE_KP_8, 72, "Num 8"},
    {SDL_SCANCODE_KP_9, 73, "Num 9"},
    {SDL_SCANCODE_KP_MINUS, 74, "Num -"},
    {SDL_SCANCODE_KP_4, 75, "Num 4"},
    {SDL_SCANCODE_KP_5, 76, "Num 5"},
    {SDL_SCANCODE_KP_6, 77, "Num 6"},
    {SDL_SCANCODE_KP_PLUS, 78, "Num +"},
    {SDL_SCANCODE_KP_1, 79, "Num 1"},
    {SDL_SCANCODE_KP_2, 80, "Num 2"},
    {SDL_SCANCODE_KP_3, 81, "Num 3"},
    {SDL_SCANCODE_KP_0, 82, "Num 0"},
    {SDL_SCANCODE_KP_PERIOD, 83, "Num ."},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, "< >"},
    {SDL_SCANCODE_F11, 87, "F11"},
    {SDL_SCANCODE_F12, 88, "F12"},
    {SDL_SCANCODE_F13, 100, "F13"},
    {SDL_SCANCODE_F14, 101, "F14"},
    {SDL_SCANCODE_F15, 102, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "Kana"},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, "Ro"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "No Convert"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "Yen"},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, "Num ="},
    {SDL_SCANCODE_AUDIOPREV, 0x90, "Previous Track"},
    {SDL_SCANCODE_AUDIONEXT, 0x99, "Next Track"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "Num Enter"},
    {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0, "Mute"},
    {SDL_SCANCODE_MUTE, 0xA0, "Mute"},
    {SDL_SCANCODE_CALCULATOR, 0xA1, "Calculator"},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2, "Play/Pause"},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, "Media Stop"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "Volume Down"},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, "Volume Up"},
    {SDL_SCANCODE_AC_HOME, 0xB2, "Web Home"},
    {SDL_SCANCODE_KP_COMMA, 0xB3, "Num ,"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "Num /"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "Print Screen"},
    {SDL_SCANCODE_RALT, 0xB8, "Right Alt"},
    {SDL_SCANCODE_PAUSE, 0xC5, "Pause"},
    {SDL_SCANCODE_HOME, 0xC7, "Home"},
    {SDL_SCANCODE_UP, 0xC8, "Up"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "Page Up"},
    {SDL_SCANCODE_LEFT, 0xCB, "Left"},
    {SDL_SCANCODE_RIGHT, 0xCD, "Right"},
    {SDL_SCANCODE_END, 0xCF, "End"},
    {SDL_SCANCODE_DOWN, 0xD0, "Down"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "Page Down"},
    {SDL_SCANCODE_INSERT, 0xD2, "Insert"},
    {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    {SDL_SCANCODE_LGUI, 0xDB, "Left Windows"},
    {SDL_SCANCODE_RGUI, 0xDC, "Right Windows"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "Menu"},
    {SDL_SCANCODE_POWER, 0xDE, "Power"},
    {SDL_SCANCODE_SLEEP, 0xDF, "Sleep"},
    {SDL_SCANCODE_AC_SEARCH, 0xE5, "Web Search"},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6, "Web Favorites"},
    {SDL_SCANCODE_AC_REFRESH, 0xE7, "Web Refresh"},
    {SDL_SCANCODE_AC_STOP, 0xE8, "Web Stop"},
    {SDL_SCANCODE_AC_FORWARD, 0xE9, "Web Forward"},
    {SDL_SCANCODE_AC_BACK, 0xEA, "Web Back"},
    {SDL_SCANCODE_COMPUTER, 0xEB, "My Computer"},
    {SDL_SCANCODE_MAIL, 0xEC, "Mail"},
    {SDL_SCANCODE_MEDIASELECT, 0xED, "Media Select"},
};
} // namespace

std::string KeyName(int code)
{
    for (const Key& key : kKeys)
    {
        if (key.code == code)
        {
            return key.name;
        }
    }
    return {};
}

int KeyCodeFromScancode(int scancode)
{
    for (const Key& key : kKeys)
    {
        if (key.scancode == scancode)
        {
            return key.code;
        }
    }
    return -1;
}

} // namespace platform
