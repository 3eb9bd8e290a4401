// Skid marks and speed trails: the strips and tubes they write into their own buffers, how the buffers wrap,
// how segments fade and expire, and their pools.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/marks/SkidMarks.h"
#include "game/effects/marks/SpeedTrail.h"

namespace
{

// Checks kxSkidMarks and kxSpeedTrail by adding points or rings and then reading the cursors, the
// segment lists, the recorded draws and the bytes of the buffers those draws name. Both classes
// fill their buffers from the front and go back to vertex 0 when vertices or indices run out, so
// several tests fill a buffer completely and then add one more point or ring. Age moves time on
// and DrawMarks draws; both hand the message straight to the object, so the rest of the game does
// not run.
const Vec3 kForward{0.0f, 0.0f, -1.0f};

class SkidMarksTest : public EffectsGameFixture
{
protected:
    // A point of a car driving along -z, `z` units from the start.
    void Mark(kxSkidMarks& marks, float z) { marks.AddPoint(Vec3{0.0f, 0.0f, -z}, kForward, UpAxis, 0.0f); }

    // Clears the record first, so the draws counted afterwards come from this one call. It takes a
    // plain entity, which lets the trail tests use it too.
    void DrawMarks(kxEntity* marks, std::int32_t pass)
    {
        Video().draws.clear();
        kxRenderPayload payload = Pass(camera, pass);
        marks->Handle(kxRender.Id(), &payload, sizeof payload, 0);
    }

    // The number of steps matters as well as the total time: expired trail bands can need several
    // updates to go.
    void Age(kxEntity* entity, int steps, float dt)
    {
        for (int i = 0; i < steps; ++i)
        {
            entity->Handle(kxUpdate.Id(), &dt, sizeof dt, 0);
        }
    }

    kxCamera camera = FrontCamera();
};

using SpeedTrailTest = SkidMarksTest;

} // namespace

TEST_F(SkidMarksTest, TheSecondPointAddsTheFirstQuadAcrossTheStrip)
{
    kxSkidMarks* marks = kxSkidMarks::Create();
    ASSERT_NE(marks, nullptr);
    Mark(*marks, 0.0f);
    DrawMarks(marks, kGeometryPass);
    EXPECT_TRUE(Video().draws.empty()) << "one point draws nothing";
    Mark(*marks, 10.0f);
    ASSERT_EQ(marks->segments.size(), 1u);
    EXPECT_EQ(marks->segments[0].vertexCount, 4);
    EXPECT_EQ(marks->segments[0].indexCount, 6);
    DrawMarks(marks, kGeometryPass);
    ASSERT_EQ(Video().draws.size(), 1u);
    const EffectDraw& draw = Video().draws[0];
    EXPECT_EQ(draw.alpha, 1.0f);
    // Vertices 0 and 1 are the first point's pair, 2 and 3 the second's; the two triangles share
    // the edge from 1 to 2.
    EXPECT_EQ(ReadBack(draw.indexBuffer, 0, 6), (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3}));
    // A vertex is 20 bytes, with its position first and v at byte 16. Bytes 40 and 60 are
    // therefore the second point's pair, and 56 is the v of vertex 2.
    const std::vector<std::uint8_t> bytes = ReadBack(draw.vertexBuffer, 0, 4);
    // 2.75 to each side; v grows by a tenth of the distance.
    EXPECT_EQ(Vec3At(bytes, 40), (Vec3{2.75f, 0.0f, -10.0f}));
    EXPECT_EQ(Vec3At(bytes, 60), (Vec3{-2.75f, 0.0f, -10.0f}));
    EXPECT_FLOAT_EQ(FloatAt(bytes, 56), 1.0f);
    // The same segment must give nothing in this pass, or it would be drawn twice a frame.
    DrawMarks(marks, kParticlePass);
    EXPECT_TRUE(Video().draws.empty());

    // A break and a point far away: a new strip, nothing between the two places.
    marks->BreakStrip();
    Mark(*marks, 500.0f);
    EXPECT_EQ(marks->segments.size(), 2u);
    // Still the six indices of the first quad: the far point only opens a strip with its own pair
    // at vertex 4, and the texture starts again at 0 instead of growing over the gap.
    EXPECT_EQ(marks->indexCursor, 6);
    EXPECT_EQ(marks->segments[1].firstVertex, 4);
    EXPECT_EQ(marks->textureDistance, 0.0f);
}

TEST_F(SkidMarksTest, A257PointStripFillsTheIndicesAndTheNextPointStartsAtTheBeginning)
{
    kxSkidMarks* marks = kxSkidMarks::Create();
    // The indices run out before the vertices here: 257 points take 514 vertices, while their 256
    // quads take 256 x 6 = 1536 indices.
    for (int i = 0; i < 257; ++i)
    {
        Mark(*marks, static_cast<float>(i));
    }
    // 256 quads of 6 indices: the wrap starts the last point again at vertex 0.
    EXPECT_EQ(marks->vertexCursor, 2);
    EXPECT_EQ(marks->indexCursor, 0);
    // The strip stays open over the wrap, so the next point joins the pair written again at vertex
    // 0 and the marks show no gap.
    EXPECT_TRUE(marks->stripOpen);
    ASSERT_EQ(marks->segments.size(), 2u);
    EXPECT_EQ(marks->segments[0].indexCount, kxSkidMarks::kIndexCount);
    EXPECT_EQ(marks->segments[1].firstVertex, 0);
    Mark(*marks, 257.0f);
    ASSERT_EQ(marks->segments.size(), 1u) << "the old strip, overwritten, is given up";
    EXPECT_EQ(marks->segments[0].indexCount, 6);
}

TEST_F(SkidMarksTest, ManyShortStripsWrapTheVerticesInsteadOfStoppingTheMarks)
{
    kxSkidMarks* marks = kxSkidMarks::Create();
    // A strip of one point takes two vertices and no index, so only the vertex limit can be
    // reached: 511 x 2 = 1022.
    for (int i = 0; i < 511; ++i)
    {
        marks->BreakStrip();
        Mark(*marks, static_cast<float>(i));
    }
    EXPECT_EQ(marks->vertexCursor, 1022);
    marks->BreakStrip();
    Mark(*marks, 1000.0f);
    // The pair went to the start of the buffer, which leaves the cursor at 2 and not at 1024.
    EXPECT_EQ(marks->vertexCursor, 2);
    Mark(*marks, 1001.0f);
    // The first quad of this test: marks are made again after the wrap.
    EXPECT_EQ(marks->indexCursor, 6);
}

TEST_F(SkidMarksTest, SegmentsFadeOverTheirLast20SecondsAndGoAfter40)
{
    kxSkidMarks* marks = kxSkidMarks::Create();
    Mark(*marks, 0.0f);
    Mark(*marks, 10.0f);
    struct Case
    {
        float age;
        float alpha;
    };
    float aged = 0.0f;
    for (const Case c : {Case{10.0f, 1.0f}, Case{30.0f, 0.5f}, Case{35.0f, 0.25f}})
    {
        // Runs only the steps missing since the last case: 40, then 80, then 20. A quarter second
        // is exact in binary, so the sum does not drift. The expected alpha is (40 - age) / 20, at
        // most 1: at 35 s that is 5 / 20 = 0.25.
        Age(marks, static_cast<int>((c.age - aged) * 4.0f), 0.25f);
        aged = c.age;
        DrawMarks(marks, kGeometryPass);
        ASSERT_EQ(Video().draws.size(), 1u) << c.age;
        EXPECT_FLOAT_EQ(Video().draws[0].alpha, c.alpha) << c.age;
    }
    // Another 20 x 0.25 = 5 s bring the age to exactly 40.
    Age(marks, 20, 0.25f);
    EXPECT_TRUE(marks->segments.empty());
}

TEST_F(SkidMarksTest, MarksArePooledStayRegisteredAndGoWithAGameReset)
{
    kxSkidMarks* marks = kxSkidMarks::Create();
    const std::int32_t id = marks->id;
    EXPECT_EQ(entities.FindEntity(id), marks);
    marks->Release();
    // A second release must not add a second pool entry, or two later calls of Create would hand
    // out the same marks.
    marks->Release();
    EXPECT_EQ(SkidMarksPool.size(), 1u);
    EXPECT_EQ(entities.FindEntity(id), marks) << "still fading";
    EXPECT_EQ(kxSkidMarks::Create(), marks);
    EXPECT_TRUE(SkidMarksPool.empty());
    // Back in the pool, so the reset meets marks that are pooled and registered at once.
    marks->Release();
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    const std::int32_t trailId = trail->id;
    trail->Release();
    KX_RECORD_ID_NAME(kxGameReset);
    std::uint8_t newMission = 1;
    // The ids were copied beforehand because neither object may be read after this.
    entities.Broadcast(kxGameReset, newMission);
    EXPECT_TRUE(SkidMarksPool.empty());
    EXPECT_TRUE(SpeedTrailPool.empty());
    EXPECT_EQ(entities.FindEntity(id), nullptr);
    EXPECT_EQ(entities.FindEntity(trailId), nullptr);
}

TEST_F(SpeedTrailTest, TheFirstRingOfATrailHasNoBandTheNextAddsOne)
{
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    ASSERT_NE(trail, nullptr);
    trail->AddRing(Vec3{0.0f, 0.0f, -100.0f}, ZAxis, 2.0f, 0.5f);
    EXPECT_EQ(trail->indexCursor, 0);
    trail->AddRing(Vec3{0.0f, 0.0f, -110.0f}, ZAxis, 2.0f, 0.5f);
    // A ring has 15 vertices, and a band joins two rings with 15 quads: 15 x 6 = 90 indices. The
    // segment keeps one expiry time for the band, not one for each ring.
    EXPECT_EQ(trail->indexCursor, 90);
    EXPECT_EQ(trail->vertexCursor, 30);
    ASSERT_EQ(trail->segments.size(), 1u);
    EXPECT_EQ(trail->segments[0].indexCount, 90);
    EXPECT_EQ(trail->segments[0].expiryTimes, (std::vector<float>{3.1f}));
    trail->Break();
    trail->AddRing(Vec3{0.0f, 0.0f, -120.0f}, ZAxis, 2.0f, 0.5f);
    EXPECT_EQ(trail->indexCursor, 90) << "after a break the first ring adds no band";
    EXPECT_EQ(trail->segments.size(), 2u);

    DrawMarks(trail, kParticlePass);
    ASSERT_EQ(Video().draws.size(), 1u) << "the new segment has no band to draw";
    const EffectDraw& draw = Video().draws[0];
    // Ring vertex 0 points along y, each next one turned a fifteenth about the axis.
    const std::vector<std::uint8_t> bytes = ReadBack(draw.vertexBuffer, 0, 2);
    // A vertex is 48 bytes here: the direction out from the axis at 12, the axis at 24, the time
    // stamp at 36, then the last two arguments of AddRing at 40 and 44.
    EXPECT_EQ(Vec3At(bytes, 12), UpAxis);
    EXPECT_EQ(Vec3At(bytes, 24), ZAxis);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 36), 0.1f) << "time stamp";
    EXPECT_EQ(FloatAt(bytes, 40), 2.0f);
    EXPECT_EQ(FloatAt(bytes, 44), 0.5f);
    EXPECT_NEAR(Vec3At(bytes, 48 + 12).Dot(UpAxis), std::cos(2.0f * kPi / 15.0f), 1e-5f);
    // Previous ring c, n, new ring n, n, c, previous c.
    EXPECT_EQ(ReadBack(draw.indexBuffer, 0, 6), (std::vector<std::uint16_t>{1, 0, 15, 15, 16, 1}));
}

TEST_F(SpeedTrailTest, The80thBandFillsTheIndicesAndItsRingStartsANewTrail)
{
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    for (int ring = 0; ring < 80; ++ring)
    {
        trail->AddRing(Vec3{0.0f, 0.0f, static_cast<float>(-ring)}, ZAxis, 2.0f, 1.0f);
    }
    // Eighty rings have 79 bands between them, 7110 indices, so there is room for exactly one
    // more.
    EXPECT_EQ(trail->indexCursor, 79 * 90);
    trail->AddRing(Vec3{0.0f, 0.0f, -80.0f}, ZAxis, 2.0f, 1.0f);
    // 7200 indices: the ring is written again at vertex 0 as a new trail's first.
    EXPECT_EQ(trail->indexCursor, 0);
    EXPECT_EQ(trail->vertexCursor, 15);
    ASSERT_EQ(trail->segments.size(), 2u);
    EXPECT_EQ(trail->segments[0].indexCount, 7200);
    EXPECT_EQ(trail->segments[0].expiryTimes.size(), 80u);
    EXPECT_EQ(trail->segments[1].firstVertex, 0);
}

TEST_F(SpeedTrailTest, ManyOneRingTrailsStartAgainAtTheBeginningInsteadOfRunningPastTheBuffer)
{
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    // Trails of one ring use no indices, so only the vertices fill up: 161 x 15 = 2415.
    for (int i = 0; i < 161; ++i)
    {
        trail->Break();
        trail->AddRing(Vec3{}, ZAxis, 2.0f, 1.0f);
    }
    // An exactly full buffer does not wrap yet; the next ring does that.
    EXPECT_EQ(trail->vertexCursor, kxSpeedTrail::kVertexCount);
    trail->Break();
    trail->AddRing(Vec3{}, ZAxis, 2.0f, 1.0f);
    EXPECT_EQ(trail->vertexCursor, 15);
}

TEST_F(SpeedTrailTest, BandsExpireAfter31TenthsOfTheClockAndEmptySegmentsGo)
{
    kxSpeedTrail* trail = kxSpeedTrail::Create();
    trail->AddRing(Vec3{}, ZAxis, 2.0f, 1.0f);
    trail->AddRing(Vec3{}, ZAxis, 2.0f, 1.0f);
    // One clock unit a step.
    Age(trail, 3, 1.0f / 7.0f);
    ASSERT_EQ(trail->segments.size(), 1u);
    EXPECT_EQ(trail->segments[0].expiryTimes.size(), 1u) << "clock 3: not yet past 3.1";
    DrawMarks(trail, kParticlePass);
    ASSERT_EQ(Video().draws.size(), 1u);
    EXPECT_NEAR(Video().draws[0].timer, 3.0f, 1e-5f);
    // The clock runs seven units a second, so this step takes it from 3 to 4, past the 3.1 at
    // which the band expires.
    Age(trail, 1, 1.0f / 7.0f);
    EXPECT_TRUE(trail->segments.empty()) << "its band gone and its clock past 1";

    // Four bands long expired leave two, then one, then none.
    trail->Break();
    for (int ring = 0; ring < 5; ++ring)
    {
        trail->AddRing(Vec3{}, ZAxis, 2.0f, 1.0f);
    }
    // Four units in one step put all four bands past their time, yet two remain: one update does
    // not clear everything that has expired.
    Age(trail, 1, 4.0f / 7.0f);
    ASSERT_EQ(trail->segments.size(), 1u);
    EXPECT_EQ(trail->segments[0].expiryTimes.size(), 2u);
    // The index count shrinks with the bands, 2 x 90 = 180, so the removed ones are not drawn.
    EXPECT_EQ(trail->segments[0].indexCount, 180);
    Age(trail, 1, 0.1f);
    EXPECT_EQ(trail->segments[0].expiryTimes.size(), 1u);
    Age(trail, 1, 0.1f);
    // The segment goes in the same update as its last band.
    EXPECT_TRUE(trail->segments.empty());
}
