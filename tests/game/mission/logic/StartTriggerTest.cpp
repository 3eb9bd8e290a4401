// The start trigger: it sets the session's play-once flag, fires its links with the subject it got, holds
// the start behind its screen-image links, and darkens the screen in pass 29 by the start screen's fade.
#include <gtest/gtest.h>

#include "engine/render/D3D9Video.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/MissionTestSupport.h"
#include "platform/gfx/NullDevice.h"

namespace
{

// Stands in for the screen-image node: only its class identifier matters here.
class ScreenImageDouble : public ProbeNode
{
public:
    using ProbeNode::ProbeNode;
    // The name and the hashed identifier must stay the same class, so that the double passes for a
    // screen image whichever of the two is asked.
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"kxScreenImage"; }
    std::uint32_t GetTypeId() const override { return HashTypeName("kxScreenImage"); }
};

struct Fill
{
    Rect rect;
    Colour colour;
};

class RecordingOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    void FillRect(const Rect& rect, const Colour& colour, kxShader* shader) override
    {
        // Without the alpha shader the fill's alpha would not blend, and the screen would not
        // darken by degrees.
        EXPECT_EQ(shader, AlphaShader());
        fills.push_back({rect, colour});
    }
    std::vector<Fill> fills;
};

class StartTriggerTest : public ::testing::Test
{
protected:
    void TearDown() override { DeleteAll(manager); }

    kxStartTrigger* AddStart()
    {
        auto* start = new kxStartTrigger();
        manager.Add(start);
        return start;
    }
    void Trigger(kxTrigger* node, std::int32_t subject)
    {
        manager.HandleById(node->id, kxTriggerMessage, subject);
    }

    MissionGameScope scope;
    TestEntityManager manager;
    std::vector<std::string> log;
};

TEST_F(StartTriggerTest, FiresEveryLinkThenListsItsScreenImagesWhenItPausesTheStart)
{
    kxStartTrigger* start = AddStart();
    auto* a = new ProbeNode(log, "a");
    auto* image1 = new ScreenImageDouble(log, "image1");
    auto* b = new ProbeNode(log, "b");
    auto* image2 = new ScreenImageDouble(log, "image2");
    for (kxMessageHandler* node : std::initializer_list<kxMessageHandler*>{a, image1, b, image2})
    {
        manager.Add(node);
    }
    // The links are in another order than the nodes were added, so the log and the image list
    // below can only match if both follow the links. 4242 names no entity and is skipped.
    start->links = {image2->id, a->id, 4242, image1->id, b->id};
    start->pauseOnStart = 1;
    start->playOnce = 0;
    // Neither the enabled flag nor the network role holds the start trigger back (its links' gate still
    // applies).
    start->enabled = 0;
    // Screen images are fired like the other links, and again at their place in the list; being
    // collected does not replace their trigger.
    Trigger(start, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"image2 0", "a 0", "image1 0", "b 0"}));
    EXPECT_EQ(scope.game.playOnce, 0);
    EXPECT_TRUE(scope.game.paused);
    EXPECT_EQ(scope.game.screenImages, (std::vector<std::int32_t>{image2->id, image1->id}));
    // A second start lists them again.
    Trigger(start, 0);
    // The list is appended to without being emptied first: two images from each of two starts make
    // four.
    EXPECT_EQ(scope.game.screenImages.size(), 4u);
}

TEST_F(StartTriggerTest, WithoutPauseOnStartItOnlyStartsAndSetsPlayOnce)
{
    kxStartTrigger* start = AddStart();
    auto* a = new ProbeNode(log, "a");
    manager.Add(a);
    start->links = {a->id};
    // The node keeps its default settings here, which set play-once and do not pause.
    Trigger(start, 12);
    EXPECT_EQ(log, std::vector<std::string>{"a 12"});
    EXPECT_EQ(scope.game.playOnce, 1);
    EXPECT_FALSE(scope.game.paused);

    // Pausing without screen images still pauses, until a key.
    start->pauseOnStart = 1;
    start->links.clear();
    Trigger(start, 12);
    EXPECT_TRUE(scope.game.paused);
    EXPECT_TRUE(scope.game.screenImages.empty());
}

TEST_F(StartTriggerTest, DarkensTheScreenInPass29ByHalfTheFade)
{
    gEngine->video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    // The fixture's address merely serves as a non-null window; the null system opens no real one.
    // The size asked for here is what the fill's rectangle is checked against.
    ASSERT_TRUE(gEngine->video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
    auto recording = std::make_unique<RecordingOverlay>(gEngine->video.get());
    // Kept before the move, since the engine owns the overlay afterwards; the pointer is good
    // until overlay is reset below.
    RecordingOverlay* overlay = recording.get();
    gEngine->overlay = std::move(recording);
    kxStartTrigger* start = AddStart();

    // Of the 64 render messages just one may fill: pass 29 with fade 0.6, giving alpha 0.6 / 2 =
    // 0.3. With fade 0 nothing is drawn at all.
    for (const float fade : {0.6f, 0.0f})
    {
        scope.game.fade = fade;
        for (std::int32_t pass = 0; pass < 32; ++pass)
        {
            kxRenderPayload payload;
            payload.passIndex = pass;
            // Shifted as unsigned because bit 31 does not fit a signed 1.
            payload.passMask = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(pass));
            manager.HandleById(start->id, kxRender, payload);
        }
    }
    ASSERT_EQ(overlay->fills.size(), 1u);
    EXPECT_FLOAT_EQ(overlay->fills[0].colour.a, 0.3f);
    EXPECT_EQ(overlay->fills[0].colour.r + overlay->fills[0].colour.g + overlay->fills[0].colour.b, 0.0f);
    EXPECT_EQ(overlay->fills[0].rect.right, 800.0f);
    EXPECT_EQ(overlay->fills[0].rect.bottom, 600.0f);
    // The overlay goes first because it was built on the video's pointer.
    gEngine->overlay.reset();
    gEngine->video.reset();
}

} // namespace
