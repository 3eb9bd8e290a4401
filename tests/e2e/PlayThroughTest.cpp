// The hub played through as a player would, the whole game in this process with injected keys: the intro's
// long subtitle stays inside the lower bar; the coupe, driven up the street with the accelerator held, climbs
// to second gear and reaches the zone, whose message is drawn over the game; Pause darkens the game under its
// text; the high chase camera (F6) looks down on the car from above; facing the sun, its flare shows without
// washing the picture out; key 8 darkens the sky dome itself; the city's wall stops the car at full speed and
// R puts the stopped car back on the road; a car dropped beyond the wall falls to the kill plane and dies,
// which is said on screen, and the hub starts again. No file is missing on the way and no text is undefined.
// With VR_E2E_SHOTS naming a folder, each view is also written there as a picture (".ppm").
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "CityScript.h"
#include "FrameScript.h"
#include "FrameShot.h"
#include "Screenshot.h"
#include "engine/net/NetNode.h"
#include "engine/maths/Camera.h"
#include "engine/render/Font.h"
#include "engine/runtime/Engine.h"
#include "game/effects/LensFlare.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/Sky.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace play_through_test
{

namespace
{

// Five minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 5 * kFramesPerMinute;
// The city's north wall: its inner face (the manifest's edge less the wall's thickness).
constexpr float kNorthWallFace = 2080.0f - 16.0f;
// The picture's rows above the street's far end in the view behind the car.
constexpr int kSkyRows = 220;

kxCar* PlayerCar()
{
    auto* maker = First<kxCreateCar>();
    return maker != nullptr && !maker->createdCars.empty()
               ? dynamic_cast<kxCar*>(GameState->entities->FindEntity(maker->createdCars.front()))
               : nullptr;
}

// Pixels of a box whose red, green and blue all exceed 215: the white of text over the city.
int White(const FrameShot& shot, int left, int top, int right, int bottom)
{
    return Picture{FrameShot::kWidth, FrameShot::kHeight, shot.pixels}.Lit(left, top, right, bottom, 215);
}

// The top row of a one-line game message: a message ends at y = 116, above the band of the captions, in the
// size-19 font.
int MessageLineTop()
{
    kxFont* font = GameFonts[7];
    return 116 - static_cast<int>(font != nullptr ? font->GetHeight() : 0.0f);
}

// Pixels of a box whose green and blue both exceed 150: white light over the red car and the dark road.
int Washed(const FrameShot& shot, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const std::uint32_t p = shot.pixels[static_cast<std::size_t>(y * FrameShot::kWidth + x)];
            count += ((p >> 8) & 255) > 150 && (p & 255) > 150 ? 1 : 0;
        }
    }
    return count;
}

// Non-black pixels of a band of rows.
int Lit(const FrameShot& shot, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = 0; x < FrameShot::kWidth; ++x)
        {
            count += (shot.pixels[static_cast<std::size_t>(y * FrameShot::kWidth + x)] & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    return count;
}

// Pixels of the rows above `bottom` whose red, green and blue together rose by more than 60 from one frame
// to the other.
int Brightened(const FrameShot& before, const FrameShot& after, int bottom)
{
    int count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(bottom * FrameShot::kWidth); ++i)
    {
        int rise = 0;
        for (int shift = 0; shift < 24; shift += 8)
        {
            rise += static_cast<int>((after.pixels[i] >> shift) & 255) - static_cast<int>((before.pixels[i] >> shift) & 255);
        }
        count += rise > 60 ? 1 : 0;
    }
    return count;
}

// Mean red and blue of a box.
void MeanRedBlue(const FrameShot& shot, int left, int top, int right, int bottom, double& red, double& blue)
{
    red = blue = 0.0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const std::uint32_t p = shot.pixels[static_cast<std::size_t>(y * FrameShot::kWidth + x)];
            red += (p >> 16) & 255;
            blue += p & 255;
            ++n;
        }
    }
    red /= n;
    blue /= n;
}

void Keep(const FrameShot& shot, const char* name)
{
    const char* folder = std::getenv("VR_E2E_SHOTS");
    if (folder == nullptr)
    {
        return;
    }
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << FrameShot::kWidth << ' ' << FrameShot::kHeight << "\n255\n";
    for (const std::uint32_t p : shot.pixels)
    {
        const char rgb[3] = {static_cast<char>((p >> 16) & 255), static_cast<char>((p >> 8) & 255),
                             static_cast<char>(p & 255)};
        out.write(rgb, 3);
    }
}

FrameShot Shoot(const char* name)
{
    FrameShot shot = TakeFrameShot();
    Keep(shot, name);
    return shot;
}

struct Seen
{
    bool timedOut = false;
    // Lit pixels of the lower bar's last rows under a three-line subtitle.
    int subtitleLines = 0;
    int litBottomRows = -1;
    int carWashed = -1;
    std::set<std::int32_t> gears;
    bool reachedZone = false;
    // White pixels where the zone's message is drawn, while it shows and once it has gone.
    int messageWhite = -1;
    int messageGoneWhite = -1;
    int pauseWhite = -1;
    int unpausedWhite = -1;
    // How far above the car the high chase camera stands.
    float highCameraRise = 0.0f;
    // The flare's level facing the sun, and the pixels it brightens.
    float flareFade = 0.0f;
    int glare = -1;
    double duskRed = 0.0, duskBlue = 0.0, nightRed = 0.0, nightBlue = 0.0;
    float wallSpeed = 0.0f;
    float afterWallZ = 1e9f;
    float respawnSpeed = -1.0f;
    float respawnMoved = 0.0f;
    float offRoad = 1e9f;
    bool fellDead = false;
    int lostWhite = -1;
    bool restarted = false;
    // The step the play-through was at when time ran out.
    int stuckPhase = -1;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    // Holds the key for a few frames, then lets it go; true once it is up again.
    bool Tap(SDL_Scancode key)
    {
        if (tap == 0)
        {
            PushKey(key, true);
        }
        else if (tap == 4)
        {
            PushKey(key, false);
        }
        if (++tap > 6)
        {
            tap = 0;
            return true;
        }
        return false;
    }

    void Next()
    {
        ++phase;
        frames = 0;
    }

    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            seen.stuckPhase = phase;
            Stop();
            return;
        }
        if (gEngine->current != GameState || GameState == nullptr || !GameState->IsLoaded())
        {
            return;
        }
        if (!clockAdded)
        {
            GameState->entities->Add(&clock);
            clockAdded = true;
        }
        if (phase == kRestart)
        {
            // The start screen of the hub's new run: nothing more to dismiss.
            kxCar* car = PlayerCar();
            if (GameState->startScreen && car != nullptr && car->id != lostCar)
            {
                seen.restarted = true;
                Stop();
            }
            return;
        }
        if (!StartScreenDismissed())
        {
            return;
        }
        ++frames;
        kxGame* game = GameState->gameMode;
        kxCar* car = PlayerCar();
        if (game == nullptr || car == nullptr)
        {
            return;
        }
        switch (phase)
        {
        case kSubtitle:
        {
            // The intro's second subtitle, the long one, a few frames after it shows.
            auto* bars = First<kxCutSceneBars>();
            kxFont* font = GameFonts[2];
            if (bars != nullptr && bars->shown != 0 && !game->messages.empty() && font != nullptr &&
                font->MeasureString(game->messages.front().text) > 2.0f * kxCutSceneBars::kSubtitleWidth &&
                ++settled > 5)
            {
                const FrameShot shot = Shoot("subtitle");
                seen.subtitleLines = static_cast<int>(
                    WrapSubtitle(game->messages.front().text, kxCutSceneBars::kSubtitleWidth,
                                 [font](const std::u16string& t, std::int32_t first, std::int32_t count)
                                 { return font->MeasureText(t, first, count); })
                        .size());
                // Below the second line, above the screen's last rows: where the third line must show.
                seen.litBottomRows = Lit(shot, 585, 597);
                Next();
            }
            break;
        }
        case kDrive:
        {
            // Once the intro's fade is over and the arrow to the zone fully shown.
            auto* fade = First<kxScreenImage>();
            Vec3 target;
            Colour arrow;
            if (!accelerating && ((fade != nullptr && fade->Running()) || !game->GetArrow(target, arrow) || arrow.a < 1.0f))
            {
                break;
            }
            if (!accelerating)
            {
                // The car from behind, its brake lights lit: halos round the lamps, not white discs over it.
                seen.carWashed = Washed(Shoot("start"), 300, 270, 500, 430);
                PushKey(SDL_SCANCODE_UP, true);
                accelerating = true;
            }
            seen.gears.insert(car->gear);
            if (!seen.reachedZone && !game->messages.empty() && car->GetPosition().z > 200.0f)
            {
                seen.reachedZone = true;
                messageFrame = frames;
            }
            if (seen.reachedZone && frames == messageFrame + 10)
            {
                // The message's box: centred, one line in the size-19 font ending at y = 116.
                const FrameShot shot = Shoot("zone");
                kxFont* font = GameFonts[7];
                const float width = font != nullptr ? font->MeasureString(game->messages.front().text) : 0.0f;
                messageBox = {static_cast<int>(400.0f - width / 2.0f), MessageLineTop() - 2,
                              static_cast<int>(400.0f + width / 2.0f), 118};
                seen.messageWhite = White(shot, messageBox[0], messageBox[1], messageBox[2], messageBox[3]);
            }
            if (seen.reachedZone && car->gear >= 2 && frames > messageFrame + 10)
            {
                Shoot("second_gear");
                PushKey(SDL_SCANCODE_UP, false);
                Next();
            }
            break;
        }
        case kMessageGone:
            // The time scalar slows the world down: wait for the message's six seconds of game time.
            if (game->messages.empty() && ++settled > 20)
            {
                seen.messageGoneWhite =
                    White(Shoot("zone_later"), messageBox[0], messageBox[1], messageBox[2], messageBox[3]);
                settled = 0;
                Next();
            }
            break;
        case kPause:
            // The pause fades in and out over a second of the frames' time: a fast machine draws many frames
            // before it is whole, so the pictures wait for the fade.
            if (frames < 8)
            {
                Tap(SDL_SCANCODE_PAUSE);
            }
            else if (pausedAt == 0 && frames >= 30 && (GameState->pauseFade >= 1.0f || frames > 3000))
            {
                // "PAUSED" in the size-45 font, centred 64 above the middle.
                seen.pauseWhite = White(Shoot("pause"), 250, 200, 550, 300);
                pausedAt = frames;
            }
            else if (pausedAt != 0 && frames < pausedAt + 8)
            {
                Tap(SDL_SCANCODE_PAUSE);
            }
            else if (pausedAt != 0 && frames >= pausedAt + 30 &&
                     (GameState->pauseFade <= 0.0f || frames > pausedAt + 3000))
            {
                seen.unpausedWhite = White(Shoot("unpaused"), 250, 200, 550, 300);
                pausedAt = 0;
                Next();
            }
            break;
        case kHighCamera:
            if (frames < 8)
            {
                Tap(SDL_SCANCODE_F6);
            }
            else if (frames == 40)
            {
                Shoot("high_camera");
                seen.highCameraRise = GameState->camera->Position().y - car->GetPosition().y;
            }
            else if (frames > 40 && frames < 48)
            {
                Tap(SDL_SCANCODE_F1);
            }
            else if (frames == 50)
            {
                Next();
            }
            break;
        case kSun:
            if (frames == 1 && Sky != nullptr)
            {
                // The sun put up the street above the car's roof, where the following camera looks.
                sunDirection = Sky->flareDirection;
                car->Place(Vec3{0.0f, -25.0f, 100.0f}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f}, Vec3{});
            }
            else if (frames == 60 && Sky != nullptr)
            {
                // The view settled behind the car, before the sun comes into it.
                withoutSun = TakeFrameShot();
                Vec3 ahead = GameState->camera->frustum.planes[kxFrustum::kNear].normal;
                ahead.y += 0.4f;
                Sky->flareDirection = ahead.Normalize();
            }
            else if (frames == 100 && Sky != nullptr)
            {
                const FrameShot shot = Shoot("towards_sun");
                seen.flareFade = GameLensFlare != nullptr ? GameLensFlare->fade : 0.0f;
                // The sky above the street, where the sun stands and little else moves.
                seen.glare = Brightened(withoutSun, shot, kSkyRows);
                Sky->flareDirection = sunDirection;
                Next();
            }
            break;
        case kNight:
            if (frames == 1)
            {
                car->Place(Vec3{0.0f, -25.0f, 100.0f}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f}, Vec3{});
            }
            else if (frames == 40)
            {
                // The sky over the street, where no building stands in the view up it.
                MeanRedBlue(Shoot("dusk"), 330, 0, 470, 60, seen.duskRed, seen.duskBlue);
            }
            else if (frames > 40 && frames < 48)
            {
                Tap(SDL_SCANCODE_8);
            }
            else if (frames == 80)
            {
                MeanRedBlue(Shoot("night"), 330, 0, 470, 60, seen.nightRed, seen.nightBlue);
                Next();
            }
            break;
        case kWall:
            if (frames == 1)
            {
                // Up the camera's street at 250 km/h, 300 units short of the north wall.
                car->Place(Vec3{0.0f, -25.0f, kNorthWallFace - 300.0f}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f},
                           Vec3{0.0f, 0.0f, -694.0f});
                seen.wallSpeed = car->GetLinearVelocity().Length() * 0.36f;
            }
            else if (frames == 8)
            {
                Shoot("into_wall");
            }
            else if (frames == 90)
            {
                Shoot("at_wall");
                seen.afterWallZ = car->GetPosition().z;
                Next();
            }
            break;
        case kRespawn:
            // Stopped by the wall: R puts the car back on the nearest road.
            if (respawnFrame == 0)
            {
                if (car->GetLinearVelocity().Length() * 0.36f < 2.0f)
                {
                    respawnFrame = frames;
                    stoppedAt = car->GetPosition();
                    seen.respawnSpeed = car->GetLinearVelocity().Length() * 0.36f;
                }
                break;
            }
            if (frames < respawnFrame + 8)
            {
                Tap(SDL_SCANCODE_R);
            }
            else if (frames == respawnFrame + 30)
            {
                Shoot("respawned");
                const Vec3 now = car->GetPosition();
                const std::int32_t node = CarPathGraphB.FindNearestNode(now, false);
                if (node >= 0)
                {
                    const Vec3 road = CarPathGraphB.nodes[static_cast<std::size_t>(node)].position;
                    seen.offRoad = std::hypot(now.x - road.x, now.z - road.z);
                }
                seen.respawnMoved = std::hypot(now.x - stoppedAt.x, now.z - stoppedAt.z);
                Next();
            }
            break;
        case kFall:
            if (frames == 1)
            {
                // Beyond the wall, over nothing.
                lostCar = car->id;
                car->Place(Vec3{0.0f, -25.0f, 2300.0f}, Quaternion{0.0f, 1.0f, 0.0f, 0.0f}, Vec3{});
            }
            else if (frames == 40)
            {
                Shoot("falling");
            }
            if (car->id == lostCar && car->health == 0.0f && deadAt < 0.0f)
            {
                seen.fellDead = car->GetPosition().y < -400.0f;
                deadAt = clock.seconds;
            }
            // Half a second of game time on: a busy machine's frames each hold many steps, and the mission
            // starts again four seconds after the loss.
            if (deadAt >= 0.0f && clock.seconds >= deadAt + 0.5f)
            {
                // The message of the lost car, one line.
                seen.lostWhite = White(Shoot("lost"), 150, MessageLineTop() - 2, 650, 118);
                phase = kRestart;
            }
            break;
        default:
            break;
        }
    }

    enum Phase
    {
        kSubtitle,
        kDrive,
        kMessageGone,
        kPause,
        kHighCamera,
        kSun,
        kNight,
        kWall,
        kRespawn,
        kFall,
        kRestart,
    };

    Seen& seen;
    int phase = kSubtitle;
    int frames = 0;
    // The frame at which the paused picture was taken; 0 before.
    int pausedAt = 0;
    int settled = 0;
    int tap = 0;
    bool accelerating = false;
    int messageFrame = 0;
    std::array<int, 4> messageBox{};
    std::int32_t lostCar = 0;
    Vec3 sunDirection;
    FrameShot withoutSun;
    Vec3 stoppedAt;
    int respawnFrame = 0;
    float deadAt = -1.0f;
    GameTime clock;
    bool clockAdded = false;

    void Stop()
    {
        if (clockAdded && GameState != nullptr && GameState->entities != nullptr)
        {
            GameState->entities->Remove(&clock);
            clockAdded = false;
        }
        gEngine->StopRunning();
    }
};

TEST(PlayThrough, TheHubFromTheIntroToTheZoneAndOffTheWorldAndBack)
{
    GameFolder game("Autoload");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ASSERT_FALSE(seen.timedOut) << "the play-through did not finish; it stopped at step " << seen.stuckPhase;

    EXPECT_EQ(seen.subtitleLines, 3);
    EXPECT_GT(seen.litBottomRows, 40) << "the subtitle's third line shows whole above the screen's edge";

    EXPECT_GE(seen.carWashed, 0);
    EXPECT_LT(seen.carWashed, 1500) << "the car's light halos leave it readable";
    EXPECT_TRUE(seen.reachedZone);
    EXPECT_TRUE(seen.gears.count(1) == 1 && seen.gears.count(2) == 1) << "first gear, then second";
    EXPECT_GT(seen.messageWhite, 150) << "the zone's message is drawn where its text goes";
    EXPECT_LT(seen.messageGoneWhite, seen.messageWhite / 4) << "and gone after its six seconds";

    EXPECT_GT(seen.pauseWhite, 400) << "Pause shows its text";
    EXPECT_LT(seen.unpausedWhite, seen.pauseWhite / 4);

    EXPECT_GT(seen.highCameraRise, 40.0f) << "F6 looks down on the car from above";

    EXPECT_EQ(seen.flareFade, 1.0f) << "the flare shows facing the sun";
    EXPECT_GT(seen.glare, 0);
    EXPECT_LT(seen.glare, FrameShot::kWidth * kSkyRows / 10) << "and leaves the picture readable";

    EXPECT_GT(seen.duskRed, seen.duskBlue) << "the dusk sky is orange";
    EXPECT_GT(seen.nightBlue, seen.nightRed) << "key 8's sky dome is the night's";
    EXPECT_GT(seen.duskRed - seen.nightRed, 60.0);

    EXPECT_GT(seen.wallSpeed, 240.0f);
    EXPECT_LT(seen.afterWallZ, kNorthWallFace) << "the city's wall holds the car in";
    EXPECT_LT(seen.respawnSpeed, 5.0f);
    EXPECT_GT(seen.respawnMoved, 1.0f) << "R moves the stopped car";
    EXPECT_LT(seen.offRoad, 1.0f) << "onto the nearest node of the roads";
    EXPECT_TRUE(seen.fellDead) << "beyond the wall the car falls to the kill plane and dies there";
    EXPECT_GT(seen.lostWhite, 100) << "the lost car is told on screen";
    EXPECT_TRUE(seen.restarted) << "and the hub starts again";

    // The game's own log, "Console.RTF", at the run's level.
    std::ifstream log("Console.RTF");
    ASSERT_TRUE(log.is_open());
    bool ended = false;
    for (std::string line; std::getline(log, line);)
    {
        ended = ended || line.find("Shutting down...") != std::string::npos;
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        EXPECT_EQ(line.find("Undefined key"), std::string::npos) << line;
    }
    EXPECT_TRUE(ended) << "the whole log was read";
}

} // namespace

} // namespace play_through_test
