/*
 * Drives the world's update and draw loops and compares the messages the entities write with the
 * sequence a frame should give. Recorders added through the fixture append to the shared message
 * list, so a test clears it before counting anew. The step accumulator, rate and pause flag are
 * globals: a test sets the accumulator before it updates and puts a changed rate or pause back
 * afterwards. Draw tests call CullView first and then DrawPasses on the world's main render set.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GameFixture.h"
#include "engine/maths/Camera.h"
#include "game/session/VisManager.h"
#include "support/LogCapture.h"

namespace
{

// Draws once, deleting itself from its kxRender handler.
class SelfDeletingDrawer : public kxEntity
{
    KX_DECLARE_TYPE(SelfDeletingDrawer)
    KX_DECLARE_HANDLERS(SelfDeletingDrawer, kxEntity, kxOn<kxRender, &SelfDeletingDrawer::OnRender>)

public:
    // The sink is held by reference, so it must outlive the entity; the destructor still writes to
    // it.
    explicit SelfDeletingDrawer(std::vector<std::string>& sink) : log(sink) {}
    ~SelfDeletingDrawer() override { log.push_back("deleted"); }
    void OnRender()
    {
        log.push_back("render and delete");
        // Called in the middle of the pass; the destructor's message shows when the object really
        // goes.
        owner->Delete(this);
    }

    std::vector<std::string>& log;
};

class WorldTest : public GameFixture
{
protected:
    // Steps run by one world update, counted by their kxUpdate.
    int StepsFor(float frameTime)
    {
        messages.clear();
        game->world.Update(nullptr, frameTime);
        return static_cast<int>(std::count(messages.begin(), messages.end(), "update"));
    }
};

TEST_F(WorldTest, FixedStepsCarryTheRemainderAndCapTheFrameAtOneSecond)
{
    AddRecorder();
    WorldStepAccumulator = 0.0f;
    // Five seconds must run the same steps and leave the same remainder as one second, since the
    // excess is dropped and not carried.
    const int capped = StepsFor(5.0f);
    const float carried = WorldStepAccumulator;
    WorldStepAccumulator = 0.0f;
    EXPECT_EQ(StepsFor(1.0f), capped);
    EXPECT_EQ(WorldStepAccumulator, carried);
    // One second at 75 steps a second; summing 1/75 in floats may gain or lose one step.
    EXPECT_NEAR(capped, 75, 1);

    // The accumulator may be below zero, and a step runs only once it is above: -0.004 + 0.003
    // stays negative, then adding 0.002 gives about 0.001 and one step, which takes it below zero
    // again.
    WorldStepAccumulator = -0.004f;
    EXPECT_EQ(StepsFor(0.003f), 0);
    EXPECT_NEAR(WorldStepAccumulator, -0.001f, 1e-6f);
    EXPECT_EQ(StepsFor(0.002f), 1);
    EXPECT_LE(WorldStepAccumulator, 0.0f);

    // The rate of "SETSTEPSIZE" (a step of 1/32 s sums without rounding).
    WorldStepAccumulator = 0.0f;
    WorldStepRate = 32.0f;
    EXPECT_EQ(StepsFor(0.5f), 16);
    EXPECT_EQ(WorldStepAccumulator, 0.0f);
    // The rate is global, so later tests would run at 32 steps a second without this.
    WorldStepRate = 75.0f;
}

TEST_F(WorldTest, APausedWorldStillFinishesItsSteps)
{
    AddRecorder();
    WorldStepAccumulator = 0.0f;
    WorldStepPaused = true;
    game->world.Update(nullptr, 2.0f / 75.0f);
    WorldStepPaused = false;
    EXPECT_EQ(messages, std::vector<std::string>({"final", "final"}));
}

TEST_F(WorldTest, TheVisibilityStandInDrawsWhatRendersAndReportsEmptyEntries)
{
    AddRecorder();
    kxCamera camera;
    kxRenderSet& set = game->world.mainRenderSet;
    game->world.CullView(&camera, 0, 32, set);
    EXPECT_TRUE(set.draw.empty());
    // One null entry drawn in two passes is reported twice, once a pass.
    set.draw.push_back(nullptr);
    LogCapture log;
    game->world.DrawPasses(&camera, 3, 2, set);
    EXPECT_EQ(messages, std::vector<std::string>({"render 3", "render 4"}));
    EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), u"Invalid entity in scene"), 2);
    set.draw.clear();

    // A removed entity is no longer drawn.
    messages.clear();
    FrameRecorder* other = AddRecorder();
    game->entities->Delete(other);
    game->world.DrawPasses(&camera, 0, 1, set);
    EXPECT_EQ(messages, std::vector<std::string>({"render 0"}));
}

TEST_F(WorldTest, AnEntityDeletingItselfWhileDrawnSkipsNoOtherAndDiesAfterThePass)
{
    AddRecorder();
    game->entities->Add(new SelfDeletingDrawer(messages));
    AddRecorder();
    kxCamera camera;
    kxRenderSet& set = game->world.mainRenderSet;
    game->world.CullView(&camera, 0, 32, set);
    game->world.DrawPasses(&camera, 0, 1, set);
    // The second recorder still draws after the deletion, and "deleted" comes last because the
    // object lives until the pass is over.
    EXPECT_EQ(messages, std::vector<std::string>({"render 0", "render and delete", "render 0", "deleted"}));

    messages.clear();
    game->world.DrawPasses(&camera, 0, 1, set);
    EXPECT_EQ(messages, std::vector<std::string>({"render 0", "render 0"}));
}

TEST_F(WorldTest, DamageIsScaledByTargetClassAndType)
{
    // The pairs 3, 2 and 0, 0 let an eighth through, 100 * 0.125 = 12.5, while 1, 1 keeps the full
    // amount.
    EXPECT_EQ(ScaleDamage(100.0f, 3, 2), 12.5f);
    EXPECT_EQ(ScaleDamage(100.0f, 1, 1), 100.0f);
    EXPECT_EQ(ScaleDamage(100.0f, 0, 0), 12.5f);
}

} // namespace
