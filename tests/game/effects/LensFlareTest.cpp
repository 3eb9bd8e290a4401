/*
 * Drives a kxLensFlare with a sun direction the test chooses and a sprite renderer that records
 * what is drawn instead of drawing it. Frame sends the flare its render pass, which works out the
 * view, begins occlusion queries and draws; kxUpdate changes the fade, and PollQueries on the null
 * device delivers query results. The three are separate, so a test can advance one while the
 * others stand still. The static helpers for element positions, box size and the view check are
 * tested with plain numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "engine/maths/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/effects/LensFlare.h"

namespace
{

struct Sprite
{
    Vec2 position;
    float alpha = 0.0f;
};

class FlareOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    // The expectations sit in the override because the virtual screen is on only while the flare
    // draws; by the time Frame returns, virtualWidth could no longer be checked.
    void DrawImageAnchored(kxTexture*, const Rect&, std::int32_t elementFlags, const Vec2& position,
                           std::int32_t screenFlags, const Colour& colour, kxShader* shader) override
    {
        EXPECT_EQ(elementFlags, 0x12);
        EXPECT_EQ(screenFlags, 9);
        EXPECT_EQ(shader, AddShader());
        EXPECT_EQ(virtualWidth, 200);
        sprites.push_back({position, colour.a});
    }
    std::vector<Sprite> sprites;
};

class LensFlareTest : public EffectsVideoFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the overlay is built on its video device.
        EffectsVideoFixture::SetUp();
        auto recording = std::make_unique<FlareOverlay>(video.get());
        // gEngine owns the overlay; this plain pointer is for reading the sprites and is valid
        // until TearDown resets the owner.
        overlay = recording.get();
        gEngine->overlay = std::move(recording);
        flare = std::make_unique<kxLensFlare>();
        flare->queryBox = &box;
        flare->sunDirection = [this](Vec3& direction)
        {
            direction = sun;
            return true;
        };
    }
    void TearDown() override
    {
        // The flare and the overlay go before the base fixture takes down the video device they
        // were set up with.
        flare.reset();
        gEngine->overlay.reset();
        EffectsVideoFixture::TearDown();
    }
    void Frame()
    {
        kxRenderPayload payload = Pass(camera, kxLensFlare::kPass);
        kxSend(flare.get(), kxRender, payload);
    }
    std::size_t QueriesBegun() const
    {
        std::size_t n = 0;
        // The device logs its calls as text, so a query that was begun is found by its exact
        // "Issue" entry; the matching end has another number and is not counted.
        for (const std::string& call : *video->calls)
        {
            n += call == "Issue " + std::to_string(gfx::IssueBegin) ? 1 : 0;
        }
        return n;
    }

    kxMeshInstance box{u"Models\\UnitBox.KXM", u""};
    kxCamera camera = FrontCamera();
    Vec3 sun{0.0f, 0.0f, -1.0f};
    FlareOverlay* overlay = nullptr;
    std::unique_ptr<kxLensFlare> flare;
};

TEST(LensFlarePositions, ElementsRunFromTheSunThroughTheCentreToItsMirrorImage)
{
    Vec2 at[kxLensFlare::kElementCount];
    kxLensFlare::ElementPositions(Vec2{40.0f, 30.0f}, at);
    // Half the way to the centre is (30, 22.5), truncated to (30, 22).
    const Vec2 expected[] = {{40, 30}, {70, 52}, {100, 75}, {130, 97}, {160, 120}};
    // The dropped fractions do not add up. The vertical offsets are multiples of 22.5 cut to 22,
    // 45, 67 and 90; adding a cut step of 22 four times would end at 118 instead of 120.
    for (int i = 0; i < kxLensFlare::kElementCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(at[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(at[i].y, expected[i].y);
    }
}

// The query's box covers a few pixels at the sun's distance in a usual view, so that the device sees it
// wherever the sun stands; a narrow view keeps its ten units.
TEST(LensFlareQuery, TheBoxCoversAtLeastFourPixels)
{
    const struct
    {
        float fovDegrees;
        std::int32_t height;
        bool tenUnits;
    } cases[] = {{75.0f, 600, false}, {40.0f, 1024, false}, {1.0f, 600, true}};
    for (const auto& c : cases)
    {
        kxCamera camera;
        camera.SetViewport(IntRect{0, 0, 800, c.height});
        camera.SetFov(c.fovDegrees * 0.017453292f);
        const float size = kxLensFlare::QueryBoxSize(camera);
        // Turns the size into pixels at a distance of 10000, where the view is 2 * 10000 * tan(fov
        // / 2) units high. At 75 degrees and 600 lines a pixel is about 25.6 units, so the box
        // needs about 102. At 1 degree four pixels are only about 1.2 units, and the minimum of
        // ten applies.
        const float pixels = size * static_cast<float>(c.height) / (2.0f * 10000.0f * std::tan(0.5f * camera.fov));
        EXPECT_GE(pixels, 3.99f) << c.fovDegrees;
        EXPECT_EQ(size == 10.0f, c.tenUnits) << c.fovDegrees;
        EXPECT_TRUE(c.tenUnits || pixels < 4.01f) << "no larger than it must be";
    }
}

TEST_F(LensFlareTest, TheSunCountsInViewUpToTenUnitsBehindAPlane)
{
    // A point x lies on the plane when normal.Dot(x) equals d. The point 5000 ahead is flattened
    // onto the parallel plane through the origin and then shifted by normal * d, so that
    // subtracting the normal times a distance puts it exactly that far outside.
    const kxFrustum::FrustumPlane& left = camera.frustum.planes[kxFrustum::kLeft];
    const Vec3 onPlane =
        left.normal * left.d +
        Vec3{0.0f, 0.0f, -5000.0f}.Subtract(left.normal * left.normal.Dot(Vec3{0.0f, 0.0f, -5000.0f}));
    const struct
    {
        float behind;
        bool inView;
    } cases[] = {{0.0f, true}, {9.9f, true}, {10.1f, false}, {50.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.behind);
        EXPECT_EQ(kxLensFlare::InView(camera.frustum, onPlane - left.normal * c.behind), c.inView);
    }
}

TEST_F(LensFlareTest, FadesInAtTenAndOutAtFivePerSecond)
{
    const struct
    {
        bool inView;
        bool occluded;
        float start;
        float dt;
        float fade;
    } cases[] = {{true, false, 0.0f, 0.05f, 0.5f},
                 {true, false, 0.5f, 0.1f, 1.0f},
                 {true, true, 1.0f, 0.1f, 0.5f},
                 {false, false, 1.0f, 0.1f, 0.5f},
                 {false, true, 0.2f, 0.1f, 0.0f}};
    for (const auto& c : cases)
    {
        // The state is set by hand and no frame is rendered, so the update alone decides the fade.
        // The second case would reach 1.5 and the last -0.3; both are held to the range 0 to 1.
        flare->inView = c.inView;
        flare->occluded = c.occluded;
        flare->fade = c.start;
        float dt = c.dt;
        kxSend(flare.get(), kxUpdate, dt);
        EXPECT_FLOAT_EQ(flare->fade, c.fade);
    }
}

TEST_F(LensFlareTest, OneQueryInFlightThenTenPollsBeforeTheNext)
{
    Frame();
    EXPECT_TRUE(flare->inView);
    EXPECT_EQ(QueriesBegun(), 1u);
    Frame();
    EXPECT_EQ(QueriesBegun(), 1u) << "the first is still pending";
    // The null device lets no pixel pass: the sun is hidden.
    video->PollQueries(false);
    EXPECT_TRUE(flare->occluded);
    for (int poll = 0; poll < kxLensFlare::kQueryInterval; ++poll)
    {
        // The frame comes before the poll, so the last round still finds no new query after nine
        // polls; the tenth poll then lets the frame below the loop begin one.
        Frame();
        EXPECT_EQ(QueriesBegun(), 1u) << poll;
        video->PollQueries(false);
    }
    Frame();
    EXPECT_EQ(QueriesBegun(), 2u);
}

TEST_F(LensFlareTest, SunAheadDrawsFiveElementsAtTheCentreWithAlphaRootOfAFifth)
{
    // No kxUpdate is sent in this test, so the fade stays as set from frame to frame.
    flare->fade = 1.0f;
    Frame();
    ASSERT_EQ(overlay->sprites.size(), 5u);
    EXPECT_FLOAT_EQ(overlay->sprites[2].position.x, 100.0f);
    EXPECT_FLOAT_EQ(overlay->sprites[2].position.y, 75.0f);
    EXPECT_FLOAT_EQ(overlay->sprites[2].alpha, std::sqrt(0.2f));
    EXPECT_FALSE(overlay->virtualResolution) << "the virtual screen is switched off again";

    // Left of the viewport only the sun's own element is drawn; out of view (behind) and at fade 0 nothing
    // is drawn.
    overlay->sprites.clear();
    // For this camera positive x lies to the left of the screen, which is why the sprite's x comes
    // out negative.
    sun = Vec3{1.0f, 0.0f, -0.5f}.Normalize();
    Frame();
    ASSERT_EQ(overlay->sprites.size(), 1u);
    EXPECT_LT(overlay->sprites[0].position.x, 0.0f);
    overlay->sprites.clear();
    flare->fade = 0.0f;
    sun = Vec3{0.0f, 0.0f, 1.0f};
    Frame();
    EXPECT_FALSE(flare->inView);
    EXPECT_TRUE(overlay->sprites.empty());
}

TEST_F(LensFlareTest, OtherPassesAndAMissingSkyDoNothing)
{
    // A full fade makes sure that brightness is not what keeps the sprites away.
    flare->fade = 1.0f;
    kxRenderPayload other = Pass(camera, 3);
    kxSend(flare.get(), kxRender, other);
    flare->sunDirection = [](Vec3&) { return false; };
    Frame();
    EXPECT_TRUE(overlay->sprites.empty());
    EXPECT_EQ(QueriesBegun(), 0u);
}

} // namespace
