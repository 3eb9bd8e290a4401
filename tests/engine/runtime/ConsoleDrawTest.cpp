// What the console draws through the overlay (a recording overlay over the null device): the sliding,
// fading background, the prompt and its cursor, output lines wrapped to the screen and stacked upward;
// and the typed line kept inside the screen's width.
#include <gtest/gtest.h>

#include "engine/render/Font.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "engine/runtime/TenPixelFont.h"

namespace
{

struct Drawn
{
    std::string what;
    std::u16string text;
    Vec2 position;
    Rect rect;
    float alpha = 0.0f;
};

class RecordingOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    void DrawImageScaled(kxTexture*, const Rect&, const Rect& destination, const Colour& colour,
                         kxShader*) override
    {
        drawn.push_back({"image", {}, {}, destination, colour.a});
    }
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& position,
                            std::int32_t screenFlags, const Colour& colour, kxShader* shader,
                            bool shadow) override
    {
        EXPECT_EQ(screenFlags, 9);
        EXPECT_EQ(shader, AlphaShader());
        EXPECT_TRUE(shadow);
        drawn.push_back({"string", text, position, {}, colour.a});
    }
    void DrawTextAnchored(const std::u16string& text, const kxTextRange& range, kxFont*, const Vec2& position,
                          std::int32_t, const Colour& colour, kxShader*, bool) override
    {
        drawn.push_back(
            {"piece",
             text.substr(static_cast<std::size_t>(range.first), static_cast<std::size_t>(range.count)),
             position,
             {},
             colour.a});
    }
    std::vector<Drawn> drawn;
};

class ConsoleDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = InstallMemorySource();
        // The engine owns what it draws with; the test keeps a view of each.
        gEngine->video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        ASSERT_TRUE(gEngine->video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
        auto recording = std::make_unique<RecordingOverlay>(gEngine->video.get());
        overlay = recording.get();
        gEngine->overlay = std::move(recording);
        auto tenPixels = std::make_unique<TenPixelFont>();
        font = tenPixels.get();
        gEngine->font = std::move(tenPixels);
        console.Activate(); // loads the background: a checkerboard, as no file is there
    }
    void TearDown() override
    {
        console.Deactivate();
        delete console.background;
        gEngine->font.reset();
        gEngine->overlay.reset();
        gEngine->video.reset();
        kxFileSystem::RemoveAllSources();
    }

    MemoryFileSource* files = nullptr;
    RecordingOverlay* overlay = nullptr;
    TenPixelFont* font = nullptr;
    kxGUIConsole console;
};

TEST_F(ConsoleDrawTest, OpenConsoleDrawsBackgroundPromptCursorAndStackedLines)
{
    ASSERT_NE(console.background, nullptr);
    console.UpdateConsole(1.0f);
    console.blink = 1.0f;
    console.inputLine.text = u"fps";
    // The 78th character would use up the 780 pixels exactly, which ends a piece: pieces of 77 and 23.
    const std::u16string longLine(100, u'x');
    console.Write(longLine);
    console.Write(u"newest");
    console.Render();

    const auto& d = overlay->drawn;
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].what, "image");
    EXPECT_EQ(d[0].rect.top, 0.0f);
    EXPECT_EQ(d[0].rect.right, 800.0f);
    EXPECT_EQ(d[0].rect.bottom, 600.0f);
    EXPECT_FLOAT_EQ(d[0].alpha, 1.0f);
    // h = 16: the prompt two lines above the bottom, the cursor after it.
    EXPECT_EQ(d[1].text, u"> fps");
    EXPECT_EQ(d[1].position.x, 10.0f);
    EXPECT_EQ(d[1].position.y, 568.0f);
    EXPECT_EQ(d[2].text, u"_");
    EXPECT_EQ(d[2].position.x, 60.0f);
    // Lines stack upward from two lines above the prompt, 18 pixels apart.
    EXPECT_EQ(d[3].text, u"newest");
    EXPECT_EQ(d[3].position.y, 536.0f - 18.0f);
    EXPECT_EQ(d[4].text, longLine.substr(0, 77));
    EXPECT_EQ(d[4].position.y, 518.0f - 36.0f);
    EXPECT_EQ(d[5].text, longLine.substr(77));
    EXPECT_EQ(d[5].position.y, 518.0f - 18.0f);
    EXPECT_EQ(d[5].position.x, 10.0f);
}

TEST_F(ConsoleDrawTest, SlidingFadesAndAClosedConsoleDrawsNothing)
{
    console.UpdateConsole(0.5f);
    console.blink = -1.0f;
    console.Render();
    ASSERT_EQ(overlay->drawn.size(), 2u) << "background and prompt, the cursor is off";
    EXPECT_EQ(overlay->drawn[0].rect.top, -300.0f);
    EXPECT_EQ(overlay->drawn[0].rect.bottom, 300.0f);
    EXPECT_FLOAT_EQ(overlay->drawn[0].alpha, 0.65f);
    EXPECT_EQ(overlay->drawn[1].position.y, 268.0f);

    console.Deactivate();
    console.UpdateConsole(0.3f);
    overlay->drawn.clear();
    console.Render();
    EXPECT_FLOAT_EQ(overlay->drawn[0].alpha, 0.3f + 0.7f * 0.2f);
    console.UpdateConsole(0.3f);
    overlay->drawn.clear();
    console.Render();
    EXPECT_TRUE(overlay->drawn.empty());
    console.Activate();
}

TEST_F(ConsoleDrawTest, LinesAboveTheScreenAreNotDrawn)
{
    console.UpdateConsole(1.0f);
    for (int i = 0; i < 100; ++i)
    {
        console.Write(u"line");
    }
    console.Render();
    std::size_t pieces = 0;
    for (const Drawn& d : overlay->drawn)
    {
        if (d.what == "piece")
        {
            ++pieces;
            EXPECT_GE(d.position.y + 18.0f, -18.0f);
        }
    }
    // 536 - 18n stays at or above -18 for n up to 30.
    EXPECT_EQ(pieces, 31u);
}

TEST_F(ConsoleDrawTest, TypedTextStaysInsideTheScreen)
{
    // 77 characters are 770 pixels, the most that fits in 800 - 30.
    console.inputLine.text = std::u16string(90, u'a');
    console.inputLine.cursor = 90;
    console.HandleConsoleInput(0.016f);
    EXPECT_EQ(console.inputLine.text.size(), 77u);
    EXPECT_EQ(console.inputLine.cursor, 77);
}

TEST_F(ConsoleDrawTest, TypedCaretsAreTextOnThePromptAndInItsWidth)
{
    console.UpdateConsole(1.0f);
    console.blink = 1.0f;
    console.inputLine.text = u"a^b^";
    console.Render();
    const auto& d = overlay->drawn;
    ASSERT_GE(d.size(), 3u);
    // Doubled, the carets draw as carets and "b" stays; the cursor follows all five characters.
    EXPECT_EQ(d[1].text, u"> a^^b^^");
    EXPECT_EQ(d[2].position.x, 10.0f + 6 * 10.0f);

    // Carets take room when the typed line is kept inside the screen: 77 characters fit.
    console.inputLine.text = std::u16string(40, u'^') + std::u16string(40, u'a');
    console.HandleConsoleInput(0.016f);
    EXPECT_EQ(console.inputLine.text.size(), 77u);
}

TEST_F(ConsoleDrawTest, AWordWiderThanTheScreenStillMovesOn)
{
    kxGlyph& wide = font->glyphs[u'W'];
    wide.advance = 2000.0f;
    console.UpdateConsole(1.0f);
    console.Write(u"WW");
    console.Render();
    std::size_t pieces = 0;
    for (const Drawn& d : overlay->drawn)
    {
        pieces += d.what == "piece" ? 1 : 0;
    }
    EXPECT_EQ(pieces, 2u);
}

} // namespace
