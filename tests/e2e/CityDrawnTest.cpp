// The city drawn, in the whole game in this process started as "-TEST -M" in a copy of the sample game
// folder: the test camera's picture shows the orange sky above the horizon, the lit street below it and the
// fog towards the vanishing point, and T puts the visibility blocks on it; turned in free flight to the
// canal, the water mirrors the buildings across it; "VISCOMPILE" writes both visibility files, and the next
// start reads them, finds every stored entity and tests fewer of them; fog and light commands typed into the
// console change the next picture, and after "SAVELIGHT" the next start draws the city lit the same.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/CityScript.h"
#include "e2e/FrameScript.h"
#include "e2e/Screenshot.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "game/common/GameConfig.h"
#include "game/session/GameState.h"
#include "game/session/Sky.h"
#include "game/session/VisManager.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace city_drawn_test
{

namespace
{

double Distance(const Rgb& a, const Rgb& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// Pixels drawn pure white or pure red, the colours of the block display.
int LinePixels(const std::vector<std::uint32_t>& pixels)
{
    int count = 0;
    for (const std::uint32_t p : pixels)
    {
        const std::uint32_t rgb = p & 0xFFFFFFu;
        count += rgb == 0xFFFFFFu || rgb == 0xFF0000u ? 1 : 0;
    }
    return count;
}

class ShotScript final : public CityScript
{
public:
    int linesBefore = -1;
    int linesAfter = -1;

private:
    void Settled(int frame) override
    {
        std::vector<std::uint32_t> pixels;
        switch (frame)
        {
        case 0:
            PushKey(SDL_SCANCODE_PRINTSCREEN, true);
            break;
        case 1:
            PushKey(SDL_SCANCODE_PRINTSCREEN, false);
            gEngine->video->Screenshot(pixels);
            linesBefore = LinePixels(pixels);
            PushKey(SDL_SCANCODE_T, true);
            break;
        case 2:
            PushKey(SDL_SCANCODE_T, false);
            break;
        case 4:
            gEngine->video->Screenshot(pixels);
            linesAfter = LinePixels(pixels);
            break;
        default:
            if (frame > 4 && std::filesystem::exists("Shot0001.TGA"))
            {
                gEngine->StopRunning();
            }
            break;
        }
    }
};

TEST(CityDrawn, TheStreetLiesUnderTheOrangeSkyAndFadesIntoFog)
{
    GameFolder game;
    ShotScript script;
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    VisBlockDebug = false;
    ASSERT_FALSE(script.timedOut);
    Picture shot;
    ASSERT_TRUE(ReadTarga("Shot0001.TGA", shot));
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);

    // Above the horizon, in the gap of the street: dusk blue at the top, an orange glow at the horizon.
    const Rgb zenith = Mean(shot, 390, 0, 410, 20);
    const Rgb glow = Mean(shot, 390, 270, 410, 290);
    EXPECT_GT(zenith.b, zenith.g) << "dusk blue";
    EXPECT_GT(glow.r, 220.0);
    EXPECT_GT(glow.r - glow.b, 100.0) << "orange";
    // Below the horizon: the dark street in front, brick facades on the left.
    const Rgb road = Mean(shot, 260, 500, 330, 590);
    EXPECT_LT(road.r, 100.0);
    EXPECT_LT(std::max({road.r, road.g, road.b}) - std::min({road.r, road.g, road.b}), 30.0)
        << "grey asphalt";
    int brick = 0;
    for (int y = 0; y < 330; ++y)
    {
        for (int x = 0; x < 180; ++x)
        {
            const Rgb c = PixelColour(shot.At(x, y));
            brick += c.r > c.g + 50.0 && c.r > c.b + 50.0 ? 1 : 0;
        }
    }
    EXPECT_GT(brick, 180 * 330 / 4) << "lit brick";
    // Towards the vanishing point the street takes the fog's colour, "Skies\Orange1"'s haze.
    const Rgb fog{214.0, 152.0, 116.0};
    EXPECT_LT(Distance(Mean(shot, 380, 304, 392, 307), fog), 60.0);
    EXPECT_GT(Distance(road, fog), 150.0);
    EXPECT_LT(Distance(Mean(shot, 380, 304, 392, 312), fog), Distance(Mean(shot, 380, 330, 392, 340), fog));
    // T shows the visibility blocks as white and red boxes.
    EXPECT_LT(script.linesBefore, 50);
    EXPECT_GT(script.linesAfter, script.linesBefore + 500);
}

// Luminance of a 0xAARRGGBB pixel.
double Luminance(std::uint32_t p)
{
    const Rgb c = PixelColour(p);
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// The test camera in free flight on the canal's near bank, looking across it at the buildings beyond, down a
// little; one picture with the water reflecting, then one with reflections off.
class WaterScript final : public CityScript
{
public:
    std::vector<std::uint32_t> reflecting;
    std::vector<std::uint32_t> plain;

private:
    void Settled(int frame) override
    {
        kxEntityCamera* camera = GameState->camera;
        switch (frame)
        {
        case 0:
            camera->mode = kxEntityCamera::kFreeFlight;
            camera->freePosition = Vec3{40.0f, 15.0f, 0.0f};
            camera->freeRotation.Rotate(UpAxis, -0.5f * kPi);
            camera->freeRotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, -0.3f);
            break;
        case 3:
            gEngine->video->Screenshot(reflecting);
            WorldShadowsOption.value = 0;
            break;
        case 5:
            gEngine->video->Screenshot(plain);
            WorldShadowsOption.value = 1;
            gEngine->StopRunning();
            break;
        default:
            break;
        }
    }
};

TEST(CityDrawn, TheCanalMirrorsTheBuildingsAcrossIt)
{
    GameFolder game;
    WaterScript script;
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    WorldShadowsOption.value = 1;
    ASSERT_FALSE(script.timedOut);
    const std::vector<std::uint32_t>& on = script.reflecting;
    const std::vector<std::uint32_t>& off = script.plain;
    ASSERT_EQ(on.size(), 800u * 600u);
    ASSERT_EQ(off.size(), on.size());

    // The canal: what changes with the reflections and is bluish water without them.
    const auto canal = [&](std::size_t i)
    {
        const Rgb plain = PixelColour(off[i]);
        return on[i] != off[i] && plain.b > plain.r;
    };
    // The buildings' windows come back as sharp steps of brightness along the rows, which the calm water
    // alone never has.
    int water = 0;
    int edgesOn = 0;
    int edgesOff = 0;
    for (std::size_t y = 0; y < 600; ++y)
    {
        for (std::size_t x = 0; x + 3 < 800; ++x)
        {
            const std::size_t i = y * 800 + x;
            if (!canal(i) || !canal(i + 3))
            {
                continue;
            }
            ++water;
            edgesOn += std::abs(Luminance(on[i]) - Luminance(on[i + 3])) > 15.0 ? 1 : 0;
            edgesOff += std::abs(Luminance(off[i]) - Luminance(off[i + 3])) > 15.0 ? 1 : 0;
        }
    }
    EXPECT_GT(water, 800 * 600 / 5) << "the canal fills the lower part of the view";
    EXPECT_GT(edgesOn, 2000) << "mirrored windows";
    EXPECT_LT(edgesOff, 100);
}

class CompileScript final : public CityScript
{
public:
    std::int32_t tested = -1;
    std::size_t blocks = 0;
    std::size_t entries = 0;
    std::size_t unresolved = 0;
    bool compile = false;

private:
    void Settled(int) override
    {
        kxVisManager& manager = *GameState->world.visManager;
        tested = manager.lastTested;
        blocks = manager.blocks.size();
        for (const kxVisBlock& block : manager.blocks)
        {
            for (kxMessageHandler* entity : block.entities)
            {
                ++entries;
                unresolved +=
                    entity == nullptr || GameState->entities->FindEntity(entity->id) != entity ? 1 : 0;
            }
        }
        if (compile)
        {
            GameState->ExecuteCommand(u"SPLITCOUNT", u"6");
            GameState->ExecuteCommand(u"VISCOMPILE", u"");
        }
        gEngine->StopRunning();
    }
};

std::string FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next start is a program start of its own: this test program again, in the current folder, running the
// disabled test given with the value handed over in the variable.
void ExpectNextStartPasses(const char* test, const char* variable, const std::string& value)
{
    setenv(variable, value.c_str(), 1);
    // The next start runs its one test whatever share of the tests this run has.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int status = std::system(("'" + self + "' --gtest_filter=CityDrawn.DISABLED_" + test +
                                    " --gtest_also_run_disabled_tests >next-start.log 2>&1")
                                       .c_str());
    unsetenv(variable);
    EXPECT_EQ(status, 0) << FileBytes("next-start.log");
}

// In the next start: takes the value handed over and runs the game with the script to its end.
::testing::AssertionResult NextStartRan(CityScript& script, const char* variable, const char*& value)
{
    value = std::getenv(variable);
    if (value == nullptr)
    {
        return ::testing::AssertionFailure() << variable << " is not set: the test runs only as a next start";
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int result = RunGame(script, u"-TEST -M");
    WorldStepPaused = false;
    if (result != 0 || script.timedOut)
    {
        return ::testing::AssertionFailure()
               << "the game returned " << result << (script.timedOut ? ", timed out" : "");
    }
    return ::testing::AssertionSuccess();
}

TEST(CityDrawn, VisCompileWritesBothFilesAndTheNextStartTestsFewerObjects)
{
    GameFolder game;
    std::filesystem::remove("Maps/World.KXV");
    std::filesystem::remove("Maps/PreFuckWorld.KXV");

    CompileScript first;
    first.compile = true;
    EXPECT_EQ(RunGame(first, u"-TEST -M"), 0);
    ASSERT_FALSE(first.timedOut);
    EXPECT_EQ(first.entries, 0u) << "without a file every block is empty";
    const std::string widened = FileBytes("Maps/World.KXV");
    const std::string firstPass = FileBytes("Maps/PreFuckWorld.KXV");
    ASSERT_GT(widened.size(), 43u);
    ASSERT_GT(firstPass.size(), 43u);
    EXPECT_GT(widened.size(), firstPass.size()) << "the widened lists are longer";
    EXPECT_EQ(widened.compare(0, 43, firstPass, 0, 43), 0) << "the same header";

    ASSERT_GT(first.tested, 0);
    ExpectNextStartPasses("NextStartReadsTheCompiledFile", "VR_FIRST_START_TESTED",
                          std::to_string(first.tested));
}

// Run by the test above, in the folder it compiled.
TEST(CityDrawn, DISABLED_NextStartReadsTheCompiledFile)
{
    const char* firstTested = nullptr;
    CompileScript next;
    ASSERT_TRUE(NextStartRan(next, "VR_FIRST_START_TESTED", firstTested));
    EXPECT_EQ(next.blocks, 6u * 7u) << "six blocks along the shorter side";
    EXPECT_GT(next.entries, 0u);
    EXPECT_EQ(next.unresolved, 0u) << "every stored identifier names a live entity";
    EXPECT_LT(next.tested, std::atoi(firstTested)) << "from the same camera";
}

// The boxes of the picture the lighting shows in: the street at the vanishing point (all fog), half way
// there, the near road and the lit facades on the left.
const int kLightingBoxes[][4] = {
    {380, 304, 392, 307}, {380, 330, 392, 340}, {260, 500, 330, 590}, {20, 40, 160, 300}};

std::vector<Rgb> LightingMeans(const std::vector<std::uint32_t>& pixels)
{
    const Picture shot{800, 600, pixels};
    std::vector<Rgb> means;
    if (pixels.size() != 800u * 600u)
    {
        return means;
    }
    for (const auto& box : kLightingBoxes)
    {
        means.push_back(Mean(shot, box[0], box[1], box[2], box[3]));
    }
    return means;
}

std::string MeansText(const std::vector<Rgb>& means)
{
    std::string text;
    for (const Rgb& c : means)
    {
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " ";
    }
    return text;
}

// Types the lines into the console one after the other, closes it and takes the picture once it is up.
class TypedLightingScript final : public CityScript
{
public:
    TypedLightingScript() { holdStill = true; }

    std::vector<Rgb> before;
    std::vector<Rgb> after;

private:
    void Settled(int frame) override
    {
        static const char* const lines[] = {"FOGFAR 800", "FOGR 255",     "LIGHTEDIT",
                                            "SETLIGHT 1", "AMBIENTR 200", "SAVELIGHT"};
        constexpr int kLineCount = static_cast<int>(std::size(lines));
        std::vector<std::uint32_t> pixels;
        const int typing = frame - 2;
        if (frame == 0)
        {
            gEngine->video->Screenshot(pixels);
            before = LightingMeans(pixels);
            PushKey(SDL_SCANCODE_GRAVE, true);
        }
        else if (frame == 1 || typing == 3 * kLineCount + 1)
        {
            PushKey(SDL_SCANCODE_GRAVE, false);
        }
        else if (typing < 3 * kLineCount)
        {
            switch (typing % 3)
            {
            case 0:
            {
                SDL_Event event{};
                event.type = SDL_TEXTINPUT;
                SDL_strlcpy(event.text.text, lines[typing / 3], sizeof event.text.text);
                SDL_PushEvent(&event);
                break;
            }
            case 1:
                PushKey(SDL_SCANCODE_RETURN, true);
                break;
            default:
                PushKey(SDL_SCANCODE_RETURN, false);
                break;
            }
        }
        else if (typing == 3 * kLineCount)
        {
            PushKey(SDL_SCANCODE_GRAVE, true);
        }
        else if (gEngine->console->slide <= 0.0f && ++closed > 2)
        {
            gEngine->video->Screenshot(pixels);
            after = LightingMeans(pixels);
            gEngine->StopRunning();
        }
    }

    int closed = 0;
};

TEST(CityDrawn, TypedFogAndLightChangeThePictureAndSaveLightKeepsItForTheNextStart)
{
    GameFolder game;
    TypedLightingScript typed;
    EXPECT_EQ(RunGame(typed, u"-TEST -M"), 0);
    WorldStepPaused = false;
    ASSERT_FALSE(typed.timedOut);
    ASSERT_EQ(typed.before.size(), std::size(kLightingBoxes));
    ASSERT_EQ(typed.after.size(), std::size(kLightingBoxes));
    const Rgb& farBefore = typed.before[0];
    const Rgb& farAfter = typed.after[0];
    // At the vanishing point the street is all fog, now with full red.
    EXPECT_GT(farAfter.r, 240.0);
    EXPECT_GT(farAfter.r - farBefore.r, 30.0);
    // Half way there the fog, ending at 800 now, covers more of the dark street.
    EXPECT_GT(typed.after[1].r - typed.before[1].r, 20.0);
    EXPECT_GT(typed.after[1].g - typed.before[1].g, 10.0);
    // The facades take the first light's redder ambient colour.
    const Rgb& wallBefore = typed.before[3];
    const Rgb& wallAfter = typed.after[3];
    EXPECT_GT(wallAfter.r - wallBefore.r, 40.0);
    EXPECT_GT(wallAfter.r - wallBefore.r, 2.0 * (wallAfter.g - wallBefore.g));

    // The folder now holds the saved lighting.
    ExpectNextStartPasses("NextStartIsLitAsSaved", "VR_TYPED_LIGHTING", MeansText(typed.after));
}

class SettledShotScript final : public CityScript
{
public:
    SettledShotScript() { holdStill = true; }

    std::vector<Rgb> means;
    kxSkyFog fog;
    float ambientRed = 0.0f;

private:
    void Settled(int) override
    {
        std::vector<std::uint32_t> pixels;
        gEngine->video->Screenshot(pixels);
        means = LightingMeans(pixels);
        const kxSky& sky = *GameState->world.sky;
        fog = kxSkyFog{sky.fogNear, sky.fogFar, sky.fogColour, sky.fogIntensity};
        ambientRed = sky.staticLights[0].ambient.r;
        gEngine->StopRunning();
    }
};

// Run by the test above, in the folder it lit.
TEST(CityDrawn, DISABLED_NextStartIsLitAsSaved)
{
    const char* typed = nullptr;
    SettledShotScript next;
    ASSERT_TRUE(NextStartRan(next, "VR_TYPED_LIGHTING", typed));
    EXPECT_EQ(next.fog.farDistance, 800.0f);
    EXPECT_EQ(next.fog.colour.r, 1.0f);
    EXPECT_NEAR(next.ambientRed, 200.0f / 255.0f, 1e-6f);
    // The same picture as the typed lines left.
    std::istringstream in(typed);
    ASSERT_EQ(next.means.size(), std::size(kLightingBoxes));
    for (const Rgb& now : next.means)
    {
        Rgb was;
        in >> was.r >> was.g >> was.b;
        EXPECT_LT(Distance(now, was), 4.0) << "typed " << typed << "\nnext  " << MeansText(next.means);
    }
}

} // namespace

} // namespace city_drawn_test
