#pragma once
// The X server's whole screen, as a person would see it. Apart from the engine's headers: Xlib's macros
// (None, False, Bool) clash with names in them.
#include <cstddef>
#include <vector>

struct ScreenImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels; // 0xRRGGBB, top row first

    unsigned long At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False without an X server.
bool GrabScreen(ScreenImage& screen);
