// Sparks on the recording device: their timing in world steps, their bounce, the ribbons they are drawn as
// and the frame's index budget.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/marks/Sparks.h"

namespace
{

// Drives kxSparks through its update, render and reset handlers and checks the spark list and the
// recorded draws. A new spark has one trail point; steps move it and lay more, and rendering turns
// the trails into ribbons of vertex pairs gathered in one draw. A spark gets its bounds from the
// steps, so a test that wants ribbons steps before it renders. The last tests go to a frame's
// limits: too many indices cost the oldest sparks, too many vertices all of that frame's ribbons.
constexpr float kSparkStep = 1.0f / 75.0f;
// A million units from the origin, for the tests in which the ground plays no part.
const Plane kFarBelow{Vec3{0.0f, 1.0f, 0.0f}, -1e6f};

class SparksTest : public EffectsVideoFixture
{
protected:
    void SetUp() override
    {
        EffectsVideoFixture::SetUp();
        video->deviceFlags = kVideoHardwareTransform;
        sparks = std::make_unique<kxSparks>(&world);
    }

    void TearDown() override
    {
        // The sparks go before the base fixture takes down what it set up ahead of them.
        sparks.reset();
        EffectsVideoFixture::TearDown();
    }

    void Step(float dt = kSparkStep) { sparks->OnUpdate(&dt); }

    // Pass 1 builds the frame, pass 4 draws it.
    void Render()
    {
        // The order matters: with the passes swapped, the draw would come before this frame's
        // ribbons are built.
        for (std::int32_t pass : {kGeometryPass, kParticlePass})
        {
            kxRenderPayload payload = Pass(camera, pass);
            sparks->OnRender(&payload);
        }
    }

    // Declared before the sparks, which are given its address, so it is destroyed after them.
    kxParameterSet world;
    std::unique_ptr<kxSparks> sparks;
    kxCamera camera = FrontCamera();
};

} // namespace

TEST_F(SparksTest, ASparkLaysAPointEverySecondStepFliesAQuarterSecondAndGoesWithItsLastPoint)
{
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.2f, 1.0f, Vec3{10.0f, 0.0f, 0.0f}, kFarBelow);
    ASSERT_EQ(sparks->sparks.size(), 1u);
    // The size argument is scaled by 2.5: 0.2 gives 0.5 here, and 0.4 gives the offset of 1 in the
    // ribbon test.
    EXPECT_EQ(sparks->sparks[0].halfWidth, 0.5f);
    // A point's 1/16 s is about 4.7 steps, so it is gone at the fifth step after it was laid. Step
    // 4 has the points of steps 0, 2 and 4; step 5 loses the one of step 0 and lays none, which
    // leaves two.
    struct Checkpoint
    {
        std::int32_t step;
        std::size_t points;
    };
    // Points live 1/16 s, so two or three are about; after step 18 (0.24 s) the spark lays no more.
    const Checkpoint checkpoints[] = {{1, 1},  {2, 2},  {3, 2},  {4, 3}, {5, 2},
                                      {18, 3}, {19, 2}, {20, 2}, {21, 0}};
    std::int32_t steps = 0;
    for (const Checkpoint& c : checkpoints)
    {
        // Steps on from the previous checkpoint, so the table has to be in ascending order.
        while (steps < c.step)
        {
            Step();
            ++steps;
        }
        SCOPED_TRACE(c.step);
        // Zero means that the spark itself has left the list, so there is no trail to count.
        if (c.points == 0)
        {
            EXPECT_TRUE(sparks->sparks.empty());
        }
        else
        {
            ASSERT_EQ(sparks->sparks.size(), 1u);
            EXPECT_EQ(sparks->sparks[0].trail.size(), c.points);
        }
    }
}

TEST_F(SparksTest, ASparkBouncesOnThePositiveSideOfItsGroundPlane)
{
    // The plane's positive side is below y 0 here.
    const Plane ground{Vec3{0.0f, -1.0f, 0.0f}, 0.0f};
    sparks->AddSpark(Vec3{0.0f, 1.0f, 0.0f}, 0.1f, 1.0f, Vec3{0.0f, -100.0f, 0.0f}, ground);
    sparks->AddSpark(Vec3{0.0f, 100.0f, 0.0f}, 0.1f, 1.0f, Vec3{0.0f, -100.0f, 0.0f}, ground);
    // One step takes the first spark from y 1 to below 0, while the second, from y 100, stays well
    // above.
    Step(0.02f);
    // Gravity is added before the bounce: -100 - 31.392 = -131.392, and the crossed spark leaves
    // at +131.392 with no loss of speed.
    const float fallen = -100.0f - 0.02f * 1569.6f;
    EXPECT_FLOAT_EQ(sparks->sparks[0].velocity.y, -fallen) << "crossed: reversed";
    EXPECT_FLOAT_EQ(sparks->sparks[1].velocity.y, fallen);
    // A spark without velocity still has a direction.
    sparks->AddSpark(Vec3{}, 0.1f, 1.0f, Vec3{}, ground);
    EXPECT_EQ(sparks->sparks.back().trail[0].direction, ZAxis);
}

TEST_F(SparksTest, RibbonsFaceTheCameraAndAreCulledUntilTheyHaveBounds)
{
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.4f, 0.5f, Vec3{10.0f, 0.0f, 0.0f}, kFarBelow);
    Render();
    EXPECT_TRUE(video->draws.empty())
        << "no bounds yet: the empty box at the origin is behind the near plane";
    // Four steps give three points, the fewest that show a u between the two ends.
    for (int i = 0; i < 4; ++i)
    {
        Step();
    }
    const std::vector<kxSparks::TrailPoint> trail = sparks->sparks[0].trail;
    ASSERT_EQ(trail.size(), 3u);
    Render();
    ASSERT_EQ(video->draws.size(), 1u);
    const EffectDraw& draw = video->draws[0];
    EXPECT_EQ(draw.pass, kParticlePass);
    // Three points make two quads of 6 indices, and a pair of vertices each.
    EXPECT_EQ(draw.indices.count, 12);
    EXPECT_EQ(draw.vertices.count, 6);
    const std::vector<std::uint8_t> bytes = ReadBack(draw.vertexBuffer, draw.baseVertex, 6);
    // u along the trail: 0, 0.5 - 0.5 cos(pi / 3), 1; v across; alpha from the point's fade.
    const float us[3] = {0.0f, 0.25f, 1.0f};
    for (std::size_t j = 0; j < 3; ++j)
    {
        for (std::size_t side = 0; side < 2; ++side)
        {
            // A vertex is 36 bytes, with alpha at 24, u at 28 and v at 32.
            const std::size_t at = (2 * j + side) * 36;
            EXPECT_NEAR(FloatAt(bytes, at + 28), us[j], 1e-6f);
            EXPECT_EQ(FloatAt(bytes, at + 32), static_cast<float>(side));
            // The spark's own alpha of 0.5 holds until the fade drops below 1/8; a fade of 1/16
            // would give 0.5 x 0.5 = 0.25.
            EXPECT_FLOAT_EQ(FloatAt(bytes, at + 24), std::min(trail[j].fade * 8.0f, 1.0f) * 0.5f);
            // Half the width to each side of the point, across the view and across the flight.
            const Vec3 offset = Vec3At(bytes, at) - trail[j].position;
            // The view direction runs from the camera to this point, so it differs along the
            // ribbon.
            Vec3 view = trail[j].position - camera.Position();
            view.Normalize();
            EXPECT_NEAR(offset.Length(), 1.0f, 1e-4f);
            EXPECT_NEAR(offset.Dot(view), 0.0f, 1e-4f);
            EXPECT_NEAR(offset.Dot(trail[j].direction), 0.0f, 1e-4f);
        }
    }
}

TEST_F(SparksTest, TwoPointsMakeTwoTrianglesBetweenTheirVertexPairs)
{
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.4f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.4f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    Step();
    Step();
    Render();
    // Both sparks share one draw.
    ASSERT_EQ(video->draws.size(), 1u);
    const EffectDraw& draw = video->draws[0];
    ASSERT_EQ(draw.indices.count, 12);
    // The second spark's pairs start at vertex 4.
    EXPECT_EQ(ReadBack(draw.indexBuffer, draw.baseIndex, 12),
              (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
}

TEST_F(SparksTest, TheNewestSparksFitTheIndexBudgetAndOlderOnesAreDropped)
{
    // Two points each: 6 indices a spark, so 10922 fit in 65536.
    for (int i = 0; i < 10925; ++i)
    {
        // The x velocity numbers the sparks; gravity leaves it alone, so it still tells them apart
        // after the steps.
        sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.1f, 1.0f, Vec3{static_cast<float>(i), 0.0f, 0.0f},
                         kFarBelow);
    }
    Step();
    Step();
    Render();
    // 65532 indices: the four left over are too few for another spark.
    EXPECT_EQ(sparks->indexRange.count, 10922 * 6);
    ASSERT_EQ(sparks->sparks.size(), 10923u) << "the two oldest are gone, the third waits";
    EXPECT_FALSE(sparks->sparks.front().visible);
    // Number 2 is now the oldest: 0 and 1 were dropped, and the list keeps the order of adding.
    EXPECT_FLOAT_EQ(sparks->sparks.front().velocity.x, 2.0f);
}

TEST_F(SparksTest, AFrameWhoseVerticesTheBufferCannotHoldGoesWithoutSparks)
{
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.1f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    Step();
    Step();
    // Fresh sparks have one point and the empty box at the origin, which this camera sees.
    camera.SetPosition(Vec3{0.0f, 0.0f, 100.0f});
    camera.Update();
    // One point makes a pair of vertices but no quad, so the indices stay far below their limit.
    // The vertices come to 4 + 32767 x 2 = 65538, two more than a 16-bit index can tell apart.
    for (int i = 0; i < 32767; ++i)
    {
        sparks->AddSpark(Vec3{}, 0.1f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    }
    Render();
    EXPECT_TRUE(video->draws.empty()) << "65538 vertices";
    // Only the drawing is skipped; no spark is dropped, unlike when the indices run out.
    EXPECT_EQ(sparks->sparks.size(), 32768u);
}

TEST_F(SparksTest, NothingIsDrawnOnceTheLastSparkHasGoneOrTheGameIsReset)
{
    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.1f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    Step();
    Step();
    Render();
    ASSERT_EQ(video->draws.size(), 1u);
    // Steps until the list is empty, with the ribbons of the last render still in the buffers.
    while (!sparks->sparks.empty())
    {
        Step();
    }
    video->draws.clear();
    Render();
    EXPECT_TRUE(video->draws.empty()) << "the last frame's ribbons are not drawn again";

    sparks->AddSpark(Vec3{0.0f, 0.0f, -100.0f}, 0.1f, 1.0f, Vec3{1.0f, 0.0f, 0.0f}, kFarBelow);
    Step();
    Step();
    // Resets while the spark is still flying, so the list is emptied by the reset and not by age.
    sparks->OnGameReset();
    Render();
    EXPECT_TRUE(sparks->sparks.empty());
    EXPECT_TRUE(video->draws.empty());
}
