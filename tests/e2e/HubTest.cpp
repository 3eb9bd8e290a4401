// The hub, the sample session of a "-TEST" start, run whole in this process: past the start screen its intro
// cut-scene shows letterbox bars (rows 0 to 99 and 500 to 599 black) with the first subtitle drawn in the
// lower one; after the fade the zone up the street is marked, the HUD's amber arrow standing over the
// picture, and the player's car put into it slows time
// (the time scalar's log lines, a time scale below 1); then key 1 clears the hub and links to "Race", whose
// race manager comes up.
//
// Key 4's rush played to its end, lost and won, from an empty settings folder: standing still on the grid until
// its checkpoint time runs out, or over the line after two laps (the car put on each checkpoint it heads for in
// turn). Either way the finish screen says why the race is over, the best times follow, Enter leaves them for
// the end node's score table, and Enter leaves that: the race concludes (a loss, or a win that pays) and the
// game gives way to a menu. Key 1's race won the same way: its car carries the player's name, the win is a
// win, and Enter leaves the best times for the menu at once. Each race keeps its best times under its own
// name. Each step waits on its own limit of game time.
#include <gtest/gtest.h>

#include <algorithm>

#include "FrameScript.h"
#include "FrameShot.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/HighScoreScreen.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "game/mission/race/Finish.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/DriverHud.h"
#include "game/vehicles/drivers/Player.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace hub_test
{

namespace
{

// Two minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 2 * kFramesPerMinute;

template <typename Node> Node* FindNode()
{
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* node = dynamic_cast<Node*>(entity))
        {
            return node;
        }
    }
    return nullptr;
}

struct Seen
{
    bool barsShown = false;
    std::size_t width = 0;
    // Non-black pixels in the top band and in the bottom band of the cut-scene's frame.
    int litTop = -1;
    int litBottom = -1;
    int litMiddle = -1;
    bool zoneMarked = false;
    // Amber pixels round the arrow's place that go when the HUD is switched off.
    int arrowPixels = -1;
    bool timerLines = false;
    float slowest = 1.0f;
    bool raceLoaded = false;
    bool timedOut = false;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    void Heard(const std::u16string& text) override
    {
        if (text.find(u"Timer = ") != std::u16string::npos)
        {
            seen.timerLines = true;
        }
    }

    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (gEngine->current != GameState || GameState == nullptr || !GameState->IsLoaded() || !StartScreenDismissed())
        {
            return;
        }
        switch (phase)
        {
        case 0:
        {
            // The bars drawn a few frames with the first subtitle queued.
            auto* bars = FindNode<kxCutSceneBars>();
            kxGame* game = GameState->gameMode;
            if (bars != nullptr && bars->shown != 0 && game != nullptr && !game->messages.empty() && ++settled > 5)
            {
                seen.barsShown = true;
                ShootBands();
                ++phase;
            }
            break;
        }
        case 1:
        {
            // The zone is marked once the fade has put the camera on the car: put the car into it.
            auto* zone = FindNode<kxVolumeTrigger>();
            auto* maker = FindNode<kxCreateCar>();
            if (zone == nullptr || zone->detectors.empty() || maker == nullptr || maker->createdCars.empty())
            {
                break;
            }
            seen.zoneMarked = true;
            if (!ArrowLooked())
            {
                break;
            }
            if (auto* car = dynamic_cast<kxCar*>(GameState->entities->FindEntity(maker->createdCars.front())))
            {
                car->Place(Vec3{0.0f, -25.0f, 260.0f}, IdentityQuaternion, Vec3{});
                ++phase;
            }
            break;
        }
        case 2:
            seen.slowest = std::min(seen.slowest, GameState->timeScale);
            if (seen.timerLines && seen.slowest < 0.5f)
            {
                PushKey(SDL_SCANCODE_1, true);
                ++phase;
            }
            break;
        case 3:
            PushKey(SDL_SCANCODE_1, false);
            ++phase;
            break;
        case 4:
            if (FindNode<kxFinish>() != nullptr)
            {
                seen.raceLoaded = true;
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    // Once the fade is over and the arrow fully shown: a frame with the HUD, then one without. True when
    // both were taken.
    bool ArrowLooked()
    {
        kxGame* game = GameState->gameMode;
        if (arrowShot.pixels.empty())
        {
            auto* fade = FindNode<kxScreenImage>();
            Vec3 target;
            Colour colour;
            if ((fade != nullptr && fade->Running()) || !game->GetArrow(target, colour) || colour.a < 1.0f ||
                ++arrowFrames < 10)
            {
                return false;
            }
            arrowShot = TakeFrameShot();
            game->hudSwitch = false;
            return false;
        }
        if (!game->hudSwitch)
        {
            const FrameShot without = TakeFrameShot();
            game->hudSwitch = true;
            kxCamera hud;
            hud.SetViewport(GameState->camera->viewport);
            hud.SetFov(GameState->camera->fov);
            hud.SetNearDistance(0.01f);
            hud.SetFarDistance(50.0f);
            hud.Update();
            const Vec2 at = hud.ProjectToScreen(kObjectiveArrowAt);
            seen.arrowPixels = 0;
            for (int y = static_cast<int>(at.y) - 40; y <= static_cast<int>(at.y) + 40; ++y)
            {
                for (int x = static_cast<int>(at.x) - 40; x <= static_cast<int>(at.x) + 40; ++x)
                {
                    if (x < 0 || y < 0 || x >= FrameShot::kWidth || y >= FrameShot::kHeight)
                    {
                        continue;
                    }
                    const std::size_t i = static_cast<std::size_t>(y * FrameShot::kWidth + x);
                    const std::uint32_t p = arrowShot.pixels[i];
                    const std::uint32_t r = (p >> 16) & 255u, g = (p >> 8) & 255u, b = p & 255u;
                    seen.arrowPixels +=
                        r > 150u && g > 100u && g <= r && b < 90u && p != without.pixels[i] ? 1 : 0;
                }
            }
        }
        return true;
    }

    void ShootBands()
    {
        std::vector<std::uint32_t> pixels;
        if (gEngine->video == nullptr || !gEngine->video->Screenshot(pixels) || pixels.size() < 800 * 600)
        {
            return;
        }
        seen.width = pixels.size() / 600;
        seen.litTop = seen.litBottom = seen.litMiddle = 0;
        for (std::size_t y = 0; y < 600; ++y)
        {
            for (std::size_t x = 0; x < seen.width; ++x)
            {
                const bool lit = (pixels[y * seen.width + x] & 0xFFFFFFu) != 0;
                (y < 100 ? seen.litTop : y >= 500 ? seen.litBottom : seen.litMiddle) += lit ? 1 : 0;
            }
        }
    }

    Seen& seen;
    int phase = 0;
    int settled = 0;
    int arrowFrames = 0;
    FrameShot arrowShot;
};

TEST(Hub, TheIntroShowsBarsAndSubtitlesTheZoneSlowsTimeAndKeyOneLinksToTheRace)
{
    GameFolder game("Autoload");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ASSERT_FALSE(seen.timedOut) << "the hub did not play through";
    EXPECT_TRUE(seen.barsShown);
    EXPECT_EQ(seen.width, 800u);
    EXPECT_EQ(seen.litTop, 0) << "rows 0 to 99 are black";
    EXPECT_GT(seen.litBottom, 200) << "the subtitle is drawn in the lower bar";
    EXPECT_LT(seen.litBottom, 800 * 100 / 4) << "and the rest of the lower bar is black";
    EXPECT_GT(seen.litMiddle, 0) << "the city shows between the bars";
    EXPECT_TRUE(seen.zoneMarked);
    EXPECT_GT(seen.arrowPixels, 40) << "the HUD's arrow shows over the picture";
    EXPECT_TRUE(seen.timerLines);
    EXPECT_LT(seen.slowest, 0.5f);
    EXPECT_TRUE(seen.raceLoaded);
}

// ---- the rush of key 4 and the race of key 1, to their ends ----

// Each step's limit in frames of game time, many times what it takes: the hub loaded and key 4 pressed; the
// race over (the count-down and the first checkpoint's 20 s when lost); the best times after the finish
// screen's few seconds; the score table once Enter left them; Enter pressed; a menu once Enter left the table.
constexpr int kStepLimits[] = {2 * kFramesPerMinute, kFramesPerMinute, kFramesPerMinute / 3, kFramesPerMinute / 6,
                               kFramesPerMinute / 6, kFramesPerMinute / 3};

struct RaceSeen
{
    // The step that ran past its limit; -1 when none did.
    int stuckAt = -1;
    // The race manager's lines: the player's car over the line, and the result once the end links fire.
    std::u16string finishLine;
    std::u16string resultLine;
    // The best times as they stood when the race was started and when their screen showed (the game keeps
    // them in memory from a run before in the same process).
    std::vector<kxHighScoreTable> bestTimesBefore;
    std::vector<kxHighScoreTable> bestTimes;
    bool finishScreen = false;
    std::uint8_t timedOut = 0;
    std::int32_t place = -1;
    std::int32_t result = 0;
    bool bestTimesShown = false;
    bool bestTimesLeftForTable = false;
    std::u16string concluded;
    std::u16string menu;
};

// The phase that waits for the menu once the race has concluded.
constexpr int kMenuPhase = 5;

class HubRaceScript final : public FrameScript
{
public:
    // `key` starts the race from the hub; `scoreTable`: the race's end node shows the score table after the
    // best times.
    HubRaceScript(RaceSeen& notes, SDL_Scancode key, bool drive, bool scoreTable)
        : seen(notes), raceKey(key), win(drive), table(scoreTable)
    {
        // The rush is followed through the game's nodes and log: nothing is read off the screen.
        DrawSmall();
    }

private:
    void Heard(const std::u16string& text) override
    {
        if (StartsWith(text, u"kxTaxiHighScores: the score table shows"))
        {
            tableShown = true;
        }
        if (StartsWith(text, u"kxRushEndGame: the race is over"))
        {
            seen.concluded = text;
        }
        if (StartsWith(text, u"kxFinish: ") && text.find(u" finishes in place ") != std::u16string::npos)
        {
            seen.finishLine = text;
        }
        if (StartsWith(text, u"kxFinish: the race is "))
        {
            seen.resultLine = text;
        }
    }

    void Next()
    {
        ++phase;
        stepFrames = 0;
    }

    void Step() override
    {
        if (++stepFrames > kStepLimits[phase])
        {
            seen.stuckAt = phase;
            gEngine->StopRunning();
            return;
        }
        if (keyDown != 0)
        {
            PushKey(static_cast<SDL_Scancode>(keyDown), false);
            keyDown = 0;
            return;
        }
        if (phase == kMenuPhase)
        {
            // The game gives way to a menu once the race has concluded.
            if (!seen.concluded.empty() && gEngine->current != GameState && gEngine->current != nullptr)
            {
                seen.menu = gEngine->current->name;
                gEngine->StopRunning();
            }
            return;
        }
        if (gEngine->current != GameState || GameState == nullptr || !GameState->IsLoaded() || !StartScreenDismissed())
        {
            return;
        }
        auto* race = FindNode<kxFinish>();
        switch (phase)
        {
        case 0:
            seen.bestTimesBefore = GameConfig.highScores;
            Press(raceKey);
            Next();
            break;
        case 1:
            if (race == nullptr || race->raceRunning == 0)
            {
                break;
            }
            if (win)
            {
                PutOnNextCheckpoint(*race);
            }
            if (race->localFinished != 0 && race->result != 0)
            {
                seen.finishScreen = race->highScoreScreen != nullptr && !race->highScoreScreen->IsActive();
                for (const kxRacer& racer : race->racers)
                {
                    if (racer.playerRacer != 0)
                    {
                        seen.timedOut = racer.timedOut;
                        seen.place = racer.place;
                    }
                }
                seen.result = race->result;
                Next();
            }
            break;
        case 2:
            if (race != nullptr && race->highScoreScreen != nullptr && race->highScoreScreen->IsActive())
            {
                seen.bestTimesShown = true;
                seen.bestTimes = GameConfig.highScores;
                Press(SDL_SCANCODE_RETURN);
                Next();
                if (!table)
                {
                    phase = kMenuPhase;
                }
            }
            break;
        case 3:
            if (tableShown)
            {
                seen.bestTimesLeftForTable = race != nullptr && race->highScoreScreen != nullptr &&
                                             race->highScoreScreen->IsDone() && race->endFired != 0;
                Next();
            }
            break;
        case 4:
            Press(SDL_SCANCODE_RETURN);
            Next();
            break;
        default:
            break;
        }
    }

    void Press(SDL_Scancode code)
    {
        PushKey(code, true);
        keyDown = code;
    }

    // Stands the player's car on the checkpoint it heads for, once the count-down is over.
    void PutOnNextCheckpoint(const kxFinish& race)
    {
        kxPlayer* player = GameState->gameMode != nullptr ? GameState->gameMode->player : nullptr;
        kxCar* car = player != nullptr ? player->GetCar() : nullptr;
        if (car == nullptr || race.raceClock <= 0.0f || car->checkpoints.empty())
        {
            return;
        }
        auto* next = dynamic_cast<kxCheckpoint*>(GameState->entities->FindEntity(car->checkpoints.front()));
        if (next != nullptr && next->id != placedOn)
        {
            car->Place(next->position, IdentityQuaternion, Vec3{});
            placedOn = next->id;
        }
    }

    RaceSeen& seen;
    const SDL_Scancode raceKey;
    const bool win;
    const bool table;
    int phase = 0;
    int stepFrames = 0;
    int keyDown = 0;
    bool tableShown = false;
    std::int32_t placedOn = 0;
};

// "<list>: <racer>" for each entry that the race added to the best times.
std::vector<std::u16string> NewBestTimes(const RaceSeen& seen)
{
    std::vector<std::u16string> added;
    for (const kxHighScoreTable& table : seen.bestTimes)
    {
        const auto before = std::find_if(seen.bestTimesBefore.begin(), seen.bestTimesBefore.end(),
                                         [&](const kxHighScoreTable& t) { return t.levelName == table.levelName; });
        for (const kxHighScoreEntry& entry : table.entries)
        {
            if (before == seen.bestTimesBefore.end() ||
                std::none_of(before->entries.begin(), before->entries.end(), [&](const kxHighScoreEntry& e) {
                    return e.racerName == entry.racerName && e.totalTime == entry.totalTime;
                }))
            {
                added.push_back(table.levelName + u": " + entry.racerName);
            }
        }
    }
    return added;
}

RaceSeen PlayHubRace(SDL_Scancode key, bool win, bool scoreTable)
{
    GameFolder game("Autoload");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RaceSeen seen;
    HubRaceScript script(seen, key, win, scoreTable);
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    return seen;
}

TEST(Hub, TheRushLostToItsClockEndsOnTheBestTimesThenTheScoreTableAndEnterLeavesBoth)
{
    const RaceSeen seen = PlayHubRace(SDL_SCANCODE_4, false, true);
    ASSERT_EQ(seen.stuckAt, -1) << "the rush stopped at this step";
    EXPECT_TRUE(seen.finishScreen) << "the finish screen shows before the best times";
    EXPECT_EQ(seen.timedOut, 1) << "out of time";
    EXPECT_EQ(seen.result, -1);
    EXPECT_TRUE(seen.bestTimesShown);
    EXPECT_TRUE(seen.bestTimesLeftForTable) << "Enter leaves the best times for the end node's table";
    EXPECT_EQ(seen.concluded, u"kxRushEndGame: the race is over (money 0, respect -1)");
    // An empty settings folder: this first race starts the career, and the multiplayer screen follows.
    EXPECT_EQ(seen.menu, u"MPMenu");
}

TEST(Hub, TheRushWonEndsTheSameWayAndPays)
{
    const RaceSeen seen = PlayHubRace(SDL_SCANCODE_4, true, true);
    ASSERT_EQ(seen.stuckAt, -1) << "the rush stopped at this step";
    EXPECT_EQ(seen.timedOut, 0);
    EXPECT_EQ(seen.place, 0);
    EXPECT_EQ(seen.result, 1);
    EXPECT_TRUE(seen.bestTimesShown);
    EXPECT_TRUE(seen.bestTimesLeftForTable) << "the table comes after the best times, not over them";
    EXPECT_EQ(seen.concluded, u"kxRushEndGame: the race is over (money 500, respect 1)");
    EXPECT_EQ(seen.menu, u"MPMenu");
    EXPECT_EQ(NewBestTimes(seen), std::vector<std::u16string>{u"Rush: Player"}) << "the rush's own, not the hub's";
}

// The sample race's coupe is the player's: a win in first place is a win, under the player's name (the
// settings' default, "Player"), and the race's best times are its own.
TEST(Hub, TheSampleRaceWonNamesThePlayersCarDecidesAWinAndKeepsItsOwnBestTimes)
{
    const RaceSeen seen = PlayHubRace(SDL_SCANCODE_1, true, false);
    ASSERT_EQ(seen.stuckAt, -1) << "the race stopped at this step";
    EXPECT_EQ(seen.finishLine, u"kxFinish: Player finishes in place 1");
    EXPECT_EQ(seen.place, 0);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.resultLine, u"kxFinish: the race is won; the end links fire");
    EXPECT_EQ(NewBestTimes(seen), std::vector<std::u16string>{u"Race: Player"});
    EXPECT_EQ(seen.concluded, u"kxRushEndGame: the race is over (money 0, respect 0)");
    EXPECT_EQ(seen.menu, u"MPMenu");
}

} // namespace

} // namespace hub_test
