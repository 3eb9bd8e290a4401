// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: the sample
// script "Scripts\Autoload.kxScript" holds the start behind a darkened screen (the collision mesh, drawn in
// white, shows at half brightness) until Enter is pressed; then the picture clears, and two seconds later
// the script's count node has counted both the key and the time trigger.
#include <gtest/gtest.h>

#include "FrameScript.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/session/GameState.h"
#include "game/session/world/WorldGeometry.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace mission_script_test
{

namespace
{

// Two minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 2 * kFramesPerMinute;

// The brightest channel value of the frame on screen; -1 when it cannot be read.
int Brightest()
{
    std::vector<std::uint32_t> pixels;
    if (gEngine->video == nullptr || !gEngine->video->Screenshot(pixels))
    {
        return -1;
    }
    int brightest = 0;
    for (const std::uint32_t p : pixels)
    {
        brightest = std::max({brightest, static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                              static_cast<int>(p & 255)});
    }
    return brightest;
}

// The text of the script's count node, or "none".
std::u16string CountText()
{
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* count = dynamic_cast<kxCountTrigger*>(entity))
        {
            kxTriggerTextPayload payload{u"", 2};
            kxSend(count, kxTriggerText, payload);
            return payload.text;
        }
    }
    return u"none";
}

struct Seen
{
    bool startScreen = false;
    int darkened = -1;
    int cleared = -1;
    std::u16string countAfterKey;
    std::u16string countAtEnd;
    bool timedOut = false;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (gEngine->current != GameState || GameState == nullptr || !GameState->IsLoaded())
        {
            return;
        }
        switch (phase)
        {
        case 0:
            // Something white to see the darkening on.
            seen.startScreen = GameState->startScreen;
            GameState->ExecuteCommand(u"SHOWCOLLISION", u"");
            ++phase;
            break;
        case 1:
            // Fully darkened, and a few frames drawn so.
            if (GameState->startScreenFade >= 1.0f && ++settled > 3)
            {
                seen.darkened = Brightest();
                PushKey(SDL_SCANCODE_RETURN, true);
                ++phase;
            }
            break;
        case 2:
            PushKey(SDL_SCANCODE_RETURN, false);
            seen.countAfterKey = CountText();
            settled = 0;
            ++phase;
            break;
        case 3:
            if (GameState->startScreenFade <= 0.0f && ++settled > 3)
            {
                seen.cleared = Brightest();
                ++phase;
            }
            break;
        case 4:
            seen.countAtEnd = CountText();
            if (seen.countAtEnd == u"2/2")
            {
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    Seen& seen;
    int phase = 0;
    int settled = 0;
};

TEST(MissionScript, TheSampleScriptDarkensTheStartUntilAKeyThenCountsTheKeyAndTwoSeconds)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ShowCollision = false;

    ASSERT_FALSE(seen.timedOut) << "the script did not finish";
    EXPECT_TRUE(seen.startScreen);
    // White lines under black at half alpha, then white again.
    EXPECT_GE(seen.darkened, 110);
    EXPECT_LE(seen.darkened, 145);
    EXPECT_GT(seen.cleared, 240);
    EXPECT_EQ(seen.countAfterKey, u"1/2");
    EXPECT_EQ(seen.countAtEnd, u"2/2");
}

} // namespace

} // namespace mission_script_test
