#pragma once
// The front end's sample pictures, drawn from shapes, gradients and text: the menus' background with the
// window through which the highlighted item's picture shows, the item pictures, the glow that sweeps over
// the menus, the new-career dialog, the option panels' background, the loading pictures and bar, the
// credits and the closing picture. Each is written as a ".KXT" into the game folder's "Menu" folder; the
// taxi's cash panel, which names its two figures, into "Textures".
#include <cstdint>
#include <string>
#include <vector>

// A picture of 32-bit pixels (0xAARRGGBB), row 0 at the top.
struct MenuPicture
{
    MenuPicture(std::int32_t w, std::int32_t h, std::uint32_t fill = 0);

    std::uint32_t& At(std::int32_t x, std::int32_t y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Top colour to bottom colour, every channel alpha included.
    void VerticalGradient(std::uint32_t top, std::uint32_t bottom);
    // A rectangle [left, right) x [top, bottom) of one colour, clipped.
    void Fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint32_t colour);
    // Blends the colour in at the coverage (0..255) of every pixel of the text, its first line's top at y and
    // its middle at x; lines are split at '\n'. Text is drawn in the registered face "Liberation Sans".
    void Text(const std::u16string& text, std::int32_t emPixels, std::int32_t x, std::int32_t y, std::uint32_t colour);
    // Its B, G, R, A bytes, as the texture writer takes them.
    std::vector<std::uint8_t> Bgra() const;

    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;
};

struct MenuPictureFile
{
    // Under the game folder.
    std::u16string path;
    MenuPicture picture;
};

// Every picture of the front end. The menus' item pictures are numbered "menuimage_<menu>_<item>.KXT",
// seven for the main menu and four for the options menu.
std::vector<MenuPictureFile> MakeMenuPictures();
