// Movie pictures on the OpenGL device over a 200x150 window: the whole picture as large as the window
// allows, its aspect kept, black around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/IntroMoviePlayer.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/movie/MovieWriter.h"

namespace
{

constexpr int kWidth = 200;
constexpr int kHeight = 150;

class IntroMovieGLTest : public GLVideoFixture
{
protected:
    IntroMovieGLTest() : GLVideoFixture(kWidth, kHeight) {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenVideo(true)); }
    void TearDown() override { CloseVideo(); }
};

TEST_F(IntroMovieGLTest, ThePictureFillsTheWindowWithItsAspectKept)
{
    struct Case
    {
        const char* what;
        int width;
        int height;
        // The picture's rectangle in the window.
        int left, top, right, bottom;
    };
    const Case cases[] = {
        // 8:3 scaled by 3.125 to 200 by 75, rows 37.5 to 112.5.
        {"wider than the window", 64, 24, 0, 38, 200, 112},
        // 1:3 scaled by 3.125 to 50 by 150, columns 75 to 125.
        {"taller than the window", 16, 48, 75, 0, 125, 150},
    };
    // One player for both: its overlay stays from one movie to the next.
    kxIntroMoviePlayer player;
    player.video = video.get();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MovieWriterSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.frameCount = 1;
        settings.toneHz = 0.0;
        std::string error;
        files->files[u"INTRO1.AVI"] = WriteMovie(
            settings, [](int, std::vector<std::uint32_t>& pixels) { std::fill(pixels.begin(), pixels.end(), 0xFF20C040u); },
            error);
        ASSERT_TRUE(player.Open(u"Intro1.AVI")) << error;
        ASSERT_TRUE(player.ShowNextFrame());
        gfx::Device& device = *video->Device();
        const std::vector<std::uint32_t> pixels = ReadPixels(device, device.GetBackBuffer(0));
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                // Edge pixels may blend; the rest are the picture's green or black.
                if (x == c.left - 1 || x == c.left || x == c.right - 1 || x == c.right || y == c.top - 1 ||
                    y == c.top || y == c.bottom - 1 || y == c.bottom)
                {
                    continue;
                }
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * kWidth + x];
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                const bool ok = inside ? std::abs(r - 0x20) < 12 && std::abs(g - 0xC0) < 12 && std::abs(b - 0x40) < 12
                                       : (p & 0xFFFFFFu) == 0;
                wrong += ok ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
