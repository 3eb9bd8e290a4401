/*
 * Draws the pictures of the menus, the multiplayer screens and the taxi panel in code and pairs
 * each with its file path. MakeMenuPictures calls one function per picture or kind of picture;
 * these start a canvas of fixed size and lay gradients, bars and text on it, so later steps cover
 * earlier ones and their order matters. Pixels are AARRGGBB numbers until Bgra turns them into
 * bytes. Nothing is random, so the layouts repeat from run to run, while the lettering depends on
 * the font face that is found.
 */
#include "tools/menu/MenuPictures.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/WideString.h"
#include "platform/font/FontFace.h"

namespace
{

constexpr std::uint32_t kTransparent = 0x00000000u;
constexpr std::uint32_t kInk = 0xFFF0E8FFu;
constexpr std::uint32_t kAccent = 0xFFC02040u;

// A shift of 24 picks alpha, 16 red, 8 green and 0 blue.
std::uint32_t Channel(std::uint32_t colour, int shift)
{
    return (colour >> shift) & 255u;
}

// Blends alpha along with the colours: 16 towards 48 at t 0.25 gives 24. t must stay within 0 to
// 1, or a channel could leave its byte and spoil its neighbours.
std::uint32_t Mix(std::uint32_t from, std::uint32_t to, double t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const double a = Channel(from, shift);
        const double b = Channel(to, shift);
        out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

// The menus' background: dark, with a soft-edged window where the highlighted item's picture shows (its
// place on the 800 by 600 screen, 486 to 742 across and 175 to 431 down, scaled to the picture).
MenuPicture MenuBackground()
{
    MenuPicture picture(512, 512);
    picture.VerticalGradient(0xFF0A0814u, 0xFF2A1838u);
    // The two axes scale differently, 0.64 across and about 0.853 down, so the square window on
    // the screen is taller than wide here: about 311 to 475 across and 149 to 368 down.
    const double sx = 512.0 / 800.0;
    const double sy = 512.0 / 600.0;
    const double left = 486.0 * sx;
    const double right = 742.0 * sx;
    const double top = 175.0 * sy;
    const double bottom = 431.0 * sy;
    constexpr double kEdge = 10.0;
    for (std::int32_t y = 0; y < picture.height; ++y)
    {
        for (std::int32_t x = 0; x < picture.width; ++x)
        {
            // The distance to the nearest side of the window, negative outside it. Pixels 3 or
            // more outside keep the gradient, and those between there and the side become the
            // frame.
            const double inside = std::min({x - left, right - x, y - top, bottom - y});
            if (inside <= -3.0)
            {
                continue;
            }
            std::uint32_t& p = picture.At(x, y);
            if (inside <= 0.0)
            {
                // The window's frame.
                p = kAccent;
                continue;
            }
            // The background fades out over the first 10 pixels inside. At x 320, y 200 the left
            // side is nearest, 8.96 away, so opacity is 0.104 and alpha 27; from 10 pixels inward
            // alpha is 0. The colour bits stay as they were.
            const double opacity = 1.0 - std::min(inside / kEdge, 1.0);
            p = (p & 0x00FFFFFFu) | static_cast<std::uint32_t>(std::lround(opacity * 255.0)) << 24;
        }
    }
    picture.Text(u"VELVET RUN", 40, 256, 24, kInk);
    return picture;
}

// One item's picture: a hue of its own in diagonal bands, with its number.
MenuPicture ItemPicture(std::int32_t menu, std::int32_t item)
{
    static const std::uint32_t kHues[] = {0xFF802030u, 0xFF205080u, 0xFF306020u, 0xFF705010u,
                                          0xFF503080u, 0xFF206060u, 0xFF604040u};
    // Menu and item both count from 1. Menu 1 goes through the seven hues in order, while menu 2
    // starts three further on, so its items 1 to 4 take hues 3 to 6 and differ from the same items
    // of menu 1.
    const std::uint32_t hue = kHues[(item - 1 + 3 * (menu - 1)) % 7];
    MenuPicture picture(256, 256);
    for (std::int32_t y = 0; y < picture.height; ++y)
    {
        for (std::int32_t x = 0; x < picture.width; ++x)
        {
            // x + y is constant along a diagonal, so the bands slant, each 24 pixels wide along a
            // row. Dark bands go 35 percent towards black, light ones 12 percent towards white.
            const bool band = ((x + y) / 24) % 2 == 0;
            picture.At(x, y) = Mix(hue, band ? 0xFF000000u : 0xFFFFFFFFu, band ? 0.35 : 0.12);
        }
    }
    // The number's alpha of 0xC0 lets about a quarter of the bands show through.
    picture.Text(FormatWide("%d", item), 120, 128, 60, 0xC0FFFFFFu);
    return picture;
}

// The glow that sweeps across the menus, added to them: brightest in a vertical line down its middle.
MenuPicture MenuEffect()
{
    MenuPicture picture(128, 512);
    for (std::int32_t y = 0; y < picture.height; ++y)
    {
        for (std::int32_t x = 0; x < picture.width; ++x)
        {
            // 63.5 is the middle of columns 0 to 127, so the two halves mirror each other and
            // columns 63 and 64 are equally bright.
            const double d = std::abs(x - 63.5) / 64.0;
            // The cube gives a narrow bright line with long faint sides. The middle columns reach
            // a level of 0.342, so v is 87 and green 65, a slightly purple light; the outermost
            // columns come out black, which adds nothing.
            const double level = std::pow(1.0 - d, 3.0) * 0.35;
            const auto v = static_cast<std::uint32_t>(std::lround(level * 255.0));
            picture.At(x, y) = 0xFF000000u | (v << 16) | ((v * 3 / 4) << 8) | v;
        }
    }
    return picture;
}

MenuPicture Dialog()
{
    // The panel is slightly see-through, while the 3 pixel border drawn over it is opaque because
    // Fill replaces alpha too.
    MenuPicture picture(400, 160, 0xE0101830u);
    picture.Fill(0, 0, 400, 3, kAccent);
    picture.Fill(0, 157, 400, 160, kAccent);
    picture.Fill(0, 0, 3, 160, kAccent);
    picture.Fill(397, 0, 400, 160, kAccent);
    return picture;
}

// The option panels' background: a lighter column behind the items.
MenuPicture Options()
{
    MenuPicture picture(512, 512);
    picture.VerticalGradient(0xFF101020u, 0xFF201830u);
    picture.Fill(70, 40, 470, 472, 0xFF1C2038u);
    // Drawn after the column, since it covers the column's leftmost 4 pixels.
    picture.Fill(70, 40, 74, 472, kAccent);
    return picture;
}

// n picks a row of kSkies and must be 0 to 2; the file names count from 1.
MenuPicture Loading(std::int32_t n)
{
    static const std::uint32_t kSkies[][2] = {
        {0xFF141030u, 0xFF603020u}, {0xFF0C1828u, 0xFF204860u}, {0xFF181018u, 0xFF502840u}};
    MenuPicture picture(512, 512);
    picture.VerticalGradient(kSkies[n][0], kSkies[n][1]);
    // A row of dark towers against the sky.
    for (std::int32_t x = 0, i = 0; x < picture.width; ++i)
    {
        // Widths run from 24 to 63 and heights from 80 to 239, scattered by the multipliers
        // instead of a random source. For n 0 the first tower is 24 by 80 and the second 61 by
        // 133. The width is never below 24, so the loop always moves on.
        const std::int32_t w = 24 + (i * 37 + n * 11) % 40;
        const std::int32_t h = 80 + (i * 53 + n * 29) % 160;
        // The 4 columns left out keep a strip of sky between towers. The last one may run past the
        // right side, where Fill cuts it off.
        picture.Fill(x, picture.height - h, x + w - 4, picture.height, 0xFF08060Cu);
        x += w;
    }
    picture.Text(u"VELVET RUN", 56, 256, 120, kInk);
    return picture;
}

MenuPicture LoadingBar()
{
    MenuPicture picture(512, 16);
    for (std::int32_t y = 0; y < picture.height; ++y)
    {
        for (std::int32_t x = 0; x < picture.width; ++x)
        {
            // Dividing by width - 1 puts the full end colour in the last column.
            picture.At(x, y) = Mix(0xFF801020u, 0xFFF06040u, static_cast<double>(x) / (picture.width - 1));
        }
    }
    return picture;
}

MenuPicture Credits()
{
    MenuPicture picture(512, 512);
    picture.VerticalGradient(0xFF0A0814u, 0xFF1A1028u);
    picture.Text(u"VELVET RUN", 48, 256, 40, kInk);
    // An empty line between two line feeds still takes a line's height in Text, which sets the
    // paragraphs apart.
    picture.Text(u"Made by the Velvet Run team\n\nEngine, game, front end and editor\n\n"
                 u"Sample city, cars, sounds and pictures\nmade by our own tools\n\n"
                 u"Fonts: Liberation and DejaVu\n(freely licensed)",
                 20, 256, 150, 0xFFD0C8E0u);
    return picture;
}

MenuPicture Demo()
{
    MenuPicture picture(512, 512);
    picture.VerticalGradient(0xFF1A0C10u, 0xFF100818u);
    picture.Text(u"THANKS FOR PLAYING", 36, 256, 180, kInk);
    picture.Text(u"VELVET RUN", 56, 256, 240, kAccent);
    return picture;
}

} // namespace

MenuPicture::MenuPicture(std::int32_t w, std::int32_t h, std::uint32_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill)
{
}

// Overwrites the whole picture, alpha included, so it has to come before other drawing. The last
// row gets exactly the bottom colour; in a picture one row high the max avoids a division by zero
// and the row takes the top colour.
void MenuPicture::VerticalGradient(std::uint32_t top, std::uint32_t bottom)
{
    for (std::int32_t y = 0; y < height; ++y)
    {
        const std::uint32_t colour = Mix(top, bottom, static_cast<double>(y) / std::max(1, height - 1));
        std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width, colour);
    }
}

// right and bottom are exclusive: 157 to 160 covers three rows. Parts outside the picture are cut
// off, an empty or reversed range draws nothing, and pixels are replaced, not blended.
void MenuPicture::Fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                       std::uint32_t colour)
{
    for (std::int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y)
    {
        for (std::int32_t x = std::max(left, 0); x < std::min(right, width); ++x)
        {
            At(x, y) = colour;
        }
    }
}

// x is the middle of each line and y the top of the first one. When no font face can be made the
// picture stays as it was, without an error.
void MenuPicture::Text(const std::u16string& text, std::int32_t emPixels, std::int32_t x, std::int32_t y,
                       std::uint32_t colour)
{
    std::unique_ptr<platform::FontFace> face = platform::FontFace::Create(emPixels, 700, u"Liberation Sans");
    if (face == nullptr)
    {
        return;
    }
    std::int32_t top = y;
    std::size_t start = 0;
    // The <= lets a text that ends in a line feed have its last, empty line. After the final line
    // start is size + 1, which ends the loop.
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string line = text.substr(start, end - start);
        std::int32_t lineWidth = 0;
        std::int32_t lineHeight = face->Ascent() + face->Descent();
        // The line is measured before drawing because both the canvas size and the centring need
        // its full width.
        for (char16_t c : line)
        {
            lineWidth += face->Extent(c).cx;
        }
        // An empty line has no width, so at least one pixel is asked for each way.
        platform::GlyphCanvas canvas(std::max(lineWidth, 1), std::max(lineHeight, 1));
        std::int32_t pen = 0;
        for (char16_t c : line)
        {
            face->Draw(canvas, pen, 0, c);
            pen += face->Extent(c).cx;
        }
        canvas.MarkDrawn(canvas.Height());
        const std::int32_t left = x - lineWidth / 2;
        for (std::int32_t row = 0; row < canvas.Height(); ++row)
        {
            for (std::int32_t col = 0; col < canvas.Width(); ++col)
            {
                const std::int32_t px = left + col;
                const std::int32_t py = top + row;
                const std::uint8_t coverage = canvas.Row(row)[col];
                if (coverage == 0 || px < 0 || py < 0 || px >= width || py >= height)
                {
                    continue;
                }
                std::uint32_t& p = At(px, py);
                // Glyph coverage times the colour's own alpha: coverage 128 with alpha 0xC0 gives
                // t of about 0.38.
                const double t = coverage / 255.0 * Channel(colour, 24) / 255.0;
                // Taking the larger alpha makes text visible on a transparent pixel, where t 0.38
                // gives about 96, and keeps an opaque background opaque under soft glyph edges.
                const std::uint32_t alpha = std::max(Channel(p, 24), static_cast<std::uint32_t>(std::lround(t * 255.0)));
                p = (Mix(p, colour, t) & 0x00FFFFFFu) | (alpha << 24);
            }
        }
        top += lineHeight;
        start = end + 1;
    }
}

// Shifting makes the order independent of the machine: 0xFFC02040 becomes the bytes 40, 20, C0,
// FF.
std::vector<std::uint8_t> MenuPicture::Bgra() const
{
    std::vector<std::uint8_t> bytes(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        const std::uint32_t p = pixels[i];
        bytes[4 * i] = static_cast<std::uint8_t>(p);
        bytes[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        bytes[4 * i + 2] = static_cast<std::uint8_t>(p >> 16);
        bytes[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    return bytes;
}

// The multiplayer screen's background: a title and a darker field behind the list of games (which stands
// at 100, 200 to 700, 480 of the 800 by 600 screen).
MenuPicture MultiplayerBackground()
{
    MenuPicture picture(800, 600);
    picture.VerticalGradient(0xFF0C1426u, 0xFF2A1840u);
    picture.Text(u"MULTIPLAYER", 40, 200, 40, kInk);
    // The field reaches 4 pixels past the list at the left, right and bottom, and 24 above it,
    // where the accent line takes the first three rows.
    picture.Fill(96, 176, 704, 484, 0xFF10182Cu);
    picture.Fill(96, 176, 704, 179, kAccent);
    return picture;
}

// One of the multiplayer screen's buttons, its word on it.
MenuPicture MultiplayerButton(const std::u16string& word)
{
    MenuPicture picture(80, 40, 0xE0182040u);
    picture.Fill(0, 37, 80, 40, kAccent);
    picture.Text(word, 13, 40, 12, kInk);
    return picture;
}

// The lobby's pictures: the upper field behind the chat and the players, the lower band under the car and
// its buttons, the band's top edge and its frame.
MenuPicture LobbyPicture(std::int32_t n)
{
    // The numbers are those in the MS_Main file names, not the order on the screen; 4 lands in the
    // default case.
    switch (n)
    {
    case 3:
    {
        MenuPicture picture(500, 420);
        picture.VerticalGradient(0xC0101830u, 0xC0181028u);
        picture.Fill(0, 0, 3, 420, kAccent);
        return picture;
    }
    case 1:
    {
        MenuPicture picture(500, 180);
        picture.VerticalGradient(0xD0181028u, 0xD0080810u);
        return picture;
    }
    case 2:
    {
        MenuPicture picture(500, 4);
        picture.Fill(0, 0, 500, 4, kAccent);
        return picture;
    }
    default:
    {
        // Just the two side strips are drawn; the rest keeps the fill given by the constructor.
        MenuPicture picture(500, 180);
        picture.Fill(0, 0, 3, 180, kAccent);
        picture.Fill(497, 0, 500, 180, kAccent);
        return picture;
    }
    }
}

// The taxi's cash panel: the game draws the cab's cash right-aligned to x 140 at y 41 and the career's money
// right-aligned to x 170 at y 101; the picture says which is which.
MenuPicture TaxiCashPanel()
{
    MenuPicture picture(180, 128);
    picture.VerticalGradient(0xC0302818u, 0xC0181008u);
    // The captions start 19 and 17 rows above the amounts they name, so moving one means checking
    // it against the game's fixed positions.
    picture.Text(u"FARES THIS SHIFT", 11, 90, 22, 0xFFD8C8A0u);
    picture.Text(u"CAREER MONEY", 11, 100, 84, 0xFFD8C8A0u);
    return picture;
}

// The paths are relative and use backslashes. A new picture needs an entry here to be part of the
// result.
std::vector<MenuPictureFile> MakeMenuPictures()
{
    std::vector<MenuPictureFile> files;
    files.push_back({u"Menu\\Menu.KXT", MenuBackground()});
    for (std::int32_t item = 1; item <= 7; ++item)
    {
        files.push_back({FormatWide("Menu\\menuimage_1_%d.KXT", item), ItemPicture(1, item)});
    }
    for (std::int32_t item = 1; item <= 4; ++item)
    {
        files.push_back({FormatWide("Menu\\menuimage_2_%d.KXT", item), ItemPicture(2, item)});
    }
    files.push_back({u"Menu\\MenuEffect.KXT", MenuEffect()});
    files.push_back({u"Menu\\NewGameDialog.KXT", Dialog()});
    files.push_back({u"Menu\\Options.KXT", Options()});
    for (std::int32_t n = 0; n < 3; ++n)
    {
        files.push_back({FormatWide("Menu\\Loading%d.KXT", n + 1), Loading(n)});
    }
    files.push_back({u"Menu\\LoadingBar.KXT", LoadingBar()});
    files.push_back({u"Menu\\Credits.KXT", Credits()});
    files.push_back({u"Menu\\Demo.KXT", Demo()});
    files.push_back({u"Menu\\MPJoin.KXT", MultiplayerBackground()});
    files.push_back({u"Menu\\MPCreate.KXT", MultiplayerButton(u"CREATE")});
    files.push_back({u"Menu\\MPRefresh.KXT", MultiplayerButton(u"REFRESH")});
    files.push_back({u"Menu\\MPConnect_Local.KXT", MultiplayerButton(u"LAN")});
    files.push_back({u"Menu\\MPConnect_Live.KXT", MultiplayerButton(u"INTERNET")});
    for (std::int32_t n = 1; n <= 4; ++n)
    {
        // n goes on unchanged, unlike the loading pictures, whose index starts at 0 and gets 1
        // added in the name.
        files.push_back({FormatWide("Menu\\MS_Main%d.kxt", n), LobbyPicture(n)});
    }
    MenuPicture track(16, 64);
    track.VerticalGradient(0x80304060u, 0x80203048u);
    files.push_back({u"Menu\\chatbar_basic.kxt", track});
    MenuPicture thumb(16, 32, 0xFF6078B0u);
    files.push_back({u"Menu\\chatslider_basic.kxt", thumb});
    files.push_back({u"Textures\\hud3.KXT", TaxiCashPanel()});
    return files;
}
