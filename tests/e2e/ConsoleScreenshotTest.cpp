// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder and driven by
// injected SDL events: the grave accent opens the console, "FPS" is typed and entered, and the screenshot
// key writes "Shot0001.TGA". The picture must show the console (its background, the prompt and the echoed
// line where the console draws them) and the frames-per-second line at the top right. The copy keeps its
// fonts only in "Data.KXP", so the text on screen is drawn with the font the package holds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/FrameScript.h"
#include "e2e/Screenshot.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/Font.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "game/session/GameState.h"
#include "platform/font/FontFace.h"
#include "tools/package/PackageWriter.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace console_screenshot_test
{

namespace
{

// Enough for the console's one-second slide and a frames-per-second value at a few frames per second.
constexpr int kMaxFrames = 3000;

void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    SDL_PushEvent(&event);
}

// What the picture is checked against, noted while the game still runs.
struct Seen
{
    bool consoleOpened = false;
    bool fpsQueuedAndRun = false;
    bool echoShown = false;
    // A console line that names "Console.WAV" (the sound factory reports a missing sound).
    bool soundMissing = false;
    // Top of the echoed line as the console stacks its lines: two lines above the prompt, then up by each
    // newer line's pieces.
    float echoY = 0.0f;
    float fontHeight = 0.0f;
    float spacing = 0.0f;
    float echoWidth = 0.0f;
    float fpsWidth = 0.0f;
    int frames = 0;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    void Step() override
    {
        ++seen.frames;
        kxGUIConsole* console = gEngine->console.get();
        if (console == nullptr || seen.frames > kMaxFrames)
        {
            gEngine->StopRunning();
            return;
        }
        if (!ConsoleKeyTyped(seen.frames >= 5))
        {
            return;
        }
        switch (phase)
        {
        case 0:
            seen.consoleOpened = console->open;
            if (!seen.consoleOpened)
            {
                gEngine->StopRunning();
                return;
            }
            PushText("FPS");
            ++phase;
            break;
        case 1:
            PushKey(SDL_SCANCODE_RETURN, true);
            ++phase;
            break;
        case 2:
            PushKey(SDL_SCANCODE_RETURN, false);
            ++phase;
            break;
        case 3:
            // Fully down, a frames-per-second value measured, and the frame on screen drawn with them by the
            // game itself: on a slow machine the loading may still be switching over to the game here, and
            // the frame of the switch is no picture to judge.
            if (gEngine->current != GameState)
            {
                settled = 0;
            }
            else if (console->slide >= 1.0f && gEngine->fps > 0.0f && ++settled > 3)
            {
                seen.fpsQueuedAndRun = (gEngine->engineFlags & kEngineShowFps) != 0 && console->queue.empty();
                kxFont* font = gEngine->font.get();
                const float h = font->GetHeight();
                const auto width = static_cast<float>(gEngine->video->viewportWidth);
                float y = static_cast<float>(gEngine->video->viewportHeight) - 4.0f * h;
                for (const std::u16string& line : console->Lines())
                {
                    const auto length = static_cast<std::int32_t>(line.size());
                    int pieces = 0;
                    std::int32_t start = 0;
                    do
                    {
                        start = std::max(font->FindCharAtWidth(line, width - 20.0f, start, length - start),
                                         start + 1);
                        ++pieces;
                    } while (start < length);
                    y -= static_cast<float>(pieces) * (h + 2.0f);
                    if (line == u"FPS")
                    {
                        seen.echoShown = y + h + 2.0f >= 0.0f;
                        seen.echoY = y;
                        break;
                    }
                }
                for (const std::u16string& line : console->Lines())
                {
                    seen.soundMissing =
                        seen.soundMissing || line.find(u"Console.WAV") != std::u16string::npos;
                }
                seen.fontHeight = h;
                seen.spacing = font->spacing;
                seen.echoWidth = font->MeasureString(u"FPS");
                seen.fpsWidth = font->MeasureString(FormatWide("%.4f", static_cast<double>(gEngine->fps)));
                PushKey(SDL_SCANCODE_PRINTSCREEN, true);
                ++phase;
            }
            break;
        default:
            AwaitScreenshot();
            break;
        }
    }

    Seen& seen;
    int phase = 0;
    int settled = 0;
};

TEST(ConsoleScreenshot, TypedFpsShowsOnTheConsoleAndInTheCorner)
{
    GameFolder game;
    PackageWriter package(game.dir.Path() + "/Data.KXP");
    for (const auto& file : std::filesystem::directory_iterator(game.dir.Path() + "/Fonts"))
    {
        std::ifstream in(file.path(), std::ios::binary);
        package.Add("Fonts/" + file.path().filename().string(),
                    std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), 6);
    }
    package.Finish();
    std::filesystem::remove_all(game.dir.Path() + "/Fonts");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    Seen seen;
    Script script(seen);
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    ASSERT_LE(seen.frames, kMaxFrames) << "the script did not finish";
    // The face registered from the package, not the system's copy of the same family.
    const std::u16string* family = gEngine->language.GetText(555662);
    ASSERT_NE(family, nullptr);
    auto face = platform::FontFace::Create(16, 700, *family);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->FilePath(), "Fonts\\HUD Font.TTF");
    ASSERT_TRUE(seen.consoleOpened);
    EXPECT_TRUE(seen.fpsQueuedAndRun);
    EXPECT_FALSE(seen.soundMissing) << "the console's sound is in the game folder";
    ASSERT_TRUE(seen.echoShown) << "the typed line is echoed on the console";
    ASSERT_GT(seen.fontHeight, 0.0f);

    Picture shot;
    ASSERT_TRUE(ReadTarga("Shot0001.TGA", shot));
    ASSERT_GT(shot.width, 400);
    ASSERT_GT(shot.height, 300);
    const auto h = static_cast<int>(seen.fontHeight);

    // The background: most of the screen is the console's colour, 0x10182C from "Console.KXT".
    int background = 0;
    for (std::uint32_t p : shot.pixels)
    {
        background += (p & 0x00FFFFFFu) == 0x10182Cu ? 1 : 0;
    }
    EXPECT_GT(background, static_cast<int>(shot.pixels.size() / 3));

    // The prompt two text lines above the bottom, the echoed "FPS" two lines above the prompt, each in the
    // box the console draws it in and nowhere to its right.
    const int promptY = shot.height - 2 * h;
    const auto echoY = static_cast<int>(seen.echoY);
    EXPECT_GT(shot.Bright(8, promptY - 4, 40, promptY + h + 2), 5) << "the prompt";
    const int echoRight = 10 + static_cast<int>(seen.echoWidth) + 4;
    EXPECT_GT(shot.Bright(6, echoY - 4, echoRight, echoY + h + 2), 15) << "the echoed line";
    // The rows of this line's cell only: the lines above and below are h + 2 pixels apart.
    EXPECT_EQ(shot.Bright(echoRight + 2, echoY + 1, echoRight + 200, echoY + h - 1), 0);

    // The frames-per-second line, 180 pixels left of the right edge at y 20.
    const int fpsLeft = shot.width - 180 - static_cast<int>(seen.spacing) - 2;
    EXPECT_GT(shot.Bright(fpsLeft, 16, fpsLeft + static_cast<int>(seen.fpsWidth) + 8, 20 + h + 4), 15)
        << "the frames-per-second value";
    EXPECT_EQ(shot.Bright(shot.width - 260, 16, fpsLeft - 8, 20 + h + 4), 0);
}

} // namespace

} // namespace console_screenshot_test
