#pragma once
// A hidden SDL window for GL tests (SDL_VIDEODRIVER=offscreen needs no display). Header-only so that only
// the test programs that draw link SDL.
#include <SDL.h>

#include <cstdlib>

class HiddenWindow
{
public:
    HiddenWindow(int width, int height)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        {
            initialised = true;
            window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        }
    }
    ~HiddenWindow()
    {
        if (window)
        {
            SDL_DestroyWindow(window);
        }
        if (initialised)
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    SDL_Window* Get() const { return window; }

private:
    SDL_Window* window = nullptr;
    bool initialised = false;
};
