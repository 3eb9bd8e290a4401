// The option panels: their layout and back shortcuts, the display modes listed once, the Video items that
// follow the pixel-shader version and the shader detail (disabled items keep and save their values), and
// options that apply at once and arm the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FrontEndFixture.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"

namespace
{

// Holds the three option panels. The option values themselves are globals that point to the items
// of the panels, so building and destroying a panel changes state outside it.
class OptionPanels : public FrontEndFixture
{
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        // 800*600@32 is listed twice on purpose. The modes have to be in place before the video
        // lists are built from them.
        gEngine->video->displayModes = {{1024, 768, 32}, {800, 600, 32}, {800, 600, 32}, {640, 480, 16}};
        // The lists come before the panels whose items show them, and the controllers are
        // discovered before the controls panel is built.
        BuildOnOffAndPercentLists();
        BuildVideoLists();
        InstallOptionHandlers();
        video.reset(BuildVideoPanel());
        audio.reset(BuildAudioPanel());
        GameConfig.ApplyDefaults();
        DiscoverControllers();
        controls.reset(BuildControlsPanel());
    }
    void TearDown() override
    {
        // The panels are destroyed in reverse order of building and before the base fixture takes
        // the engine down.
        controls.reset();
        audio.reset();
        video.reset();
        FrontEndFixture::TearDown();
    }

    std::unique_ptr<kxMenuScreen> video;
    std::unique_ptr<kxMenuScreen> audio;
    std::unique_ptr<kxMenuScreen> controls;
};

TEST_F(OptionPanels, ItemsStandInAColumnCentredOnTheScreenAndEscapeOrBackspaceGoBack)
{
    struct Case
    {
        const char* what;
        kxMenuScreen* panel;
        std::size_t items;
        std::int32_t top;
    };
    // Items are 18 pixels apart and the top follows from their number, so that the column's middle
    // stays at 277: 160 + 13 * 9, 241 + 4 * 9 and 88 + 21 * 9 all give it. Adding an item moves
    // the top up by 9.
    const Case cases[] = {
        {"Video", video.get(), 13, 160},
        {"Audio", audio.get(), 4, 241},
        {"Controls", controls.get(), 21, 88},
    };
    // Where the back items return to.
    MLP before;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.panel->items.size(), c.items);
        for (std::size_t k = 0; k < c.items; ++k)
        {
            EXPECT_EQ(c.panel->items[k]->rect.left, 135);
            EXPECT_EQ(c.panel->items[k]->rect.top, c.top + 18 * static_cast<std::int32_t>(k));
        }
        for (int key : {kxKey::Escape, kxKey::Backspace})
        {
            c.panel->Activate();
            input.NextFrame();
            input.pressed = {key};
            // Set again for each key, so the back item has a state to return to both times.
            gEngine->previous = &before;
            c.panel->HandleInput();
            // Either key selects the back item, which must therefore stay the last of its panel:
            // index 12 of the 13 Video items.
            EXPECT_EQ(c.panel->selected, static_cast<std::int32_t>(c.items) - 1) << key;
            c.panel->Deactivate();
        }
    }
}

// The option values outlive the panels (the front end builds them again in the next run): once the panels
// are gone, no value or availability item leads into them, and a change touches no item.
TEST_F(OptionPanels, ValuesForgetTheItemsOfPanelsThatAreGone)
{
    controls.reset();
    audio.reset();
    video.reset();
    EXPECT_EQ(ShaderDetailItem(), nullptr);
    EXPECT_EQ(CarLightsItem(), nullptr);
    EXPECT_EQ(WorldShadowsItem(), nullptr);
    EXPECT_EQ(ShaderDetailOption.item, nullptr);
    EXPECT_EQ(SoundVolumeOption.item, nullptr);
    EXPECT_EQ(ControllerOption.item, nullptr);
    EXPECT_EQ(KeyBindings[0].item, nullptr);
    // Storing runs the change handlers while no panel exists; a pointer left over from a destroyed
    // item would be followed here.
    ShaderDetailOption.Store(1);
    ControllerChoice.Store(0);
    EXPECT_EQ(ShaderDetailOption.value, 1);

    video.reset(BuildVideoPanel());
    EXPECT_EQ(ShaderDetailOption.item, ShaderDetailItem());
    // Without this check the comparison above would also hold if both pointers were null.
    EXPECT_NE(ShaderDetailItem(), nullptr);
}

TEST_F(OptionPanels, AModeTheDeviceListsTwiceIsOfferedOnce)
{
    // Four listed modes give three texts, in the order of their first appearance. The option's
    // value is an index into this list.
    EXPECT_EQ(VideoModeTexts, (std::vector<std::u16string>{u"1024*768@32", u"800*600@32", u"640*480@16"}));
    EXPECT_EQ(VideoModeOption.value, 1) << "the default mode, 800*600@32";
}

TEST_F(OptionPanels, VideoItemsFollowThePixelShaderVersionAndKeepTheirValues)
{
    struct Case
    {
        std::int32_t version;
        std::int32_t shaderDetail;
        bool shaderItem;
        bool carLightsItem;
        std::int32_t carLights;
        std::int32_t selectableLights;
        bool shadowsItem;
    };
    // Car lights need version 14 and a shader detail above 0 in these cases, and version 14 itself
    // cuts them to two choices, lowering a stored 3 to 1. Shadows are open just for version 20
    // with detail 2; version 30 with detail 1 leaves them disabled.
    const Case cases[] = {
        {0, 2, false, false, 3, 4, false},
        {11, 2, true, false, 3, 4, false},
        {14, 2, true, true, 1, 2, false},
        {20, 2, true, true, 3, 4, true},
        {30, 1, true, true, 3, 4, false},
        {30, 0, true, false, 3, 4, false},
    };
    for (const Case& c : cases)
    {
        // The trace number joins both inputs: version 14 with detail 2 reads 142.
        SCOPED_TRACE(c.version * 10 + c.shaderDetail);
        gEngine->video->pixelShaderVersion = c.version;
        // Values and choices are reset because an earlier case may have lowered or disabled them.
        // The shader detail is stored last, since that store makes the items follow the new
        // version and detail.
        CarLightsOption.value = 3;
        WorldShadowsOption.value = 1;
        ShaderDetailItem()->enabledChoices.assign(3, true);
        CarLightsItem()->enabledChoices.assign(4, true);
        ShaderDetailOption.Store(c.shaderDetail);
        EXPECT_EQ(ShaderDetailItem()->Enabled(), c.shaderItem);
        EXPECT_EQ(CarLightsItem()->Enabled(), c.carLightsItem);
        EXPECT_EQ(WorldShadowsItem()->Enabled(), c.shadowsItem);
        EXPECT_EQ(CarLightsOption.value, c.carLights);
        EXPECT_EQ(std::count(CarLightsItem()->enabledChoices.begin(), CarLightsItem()->enabledChoices.end(), true),
                  c.selectableLights);
        // Disabled: drawn at the first entry, while the value stays and is saved.
        if (!c.carLightsItem)
        {
            // ShownIndex and the stored value part ways here: the item shows entry 0 while the
            // option still holds 3.
            EXPECT_EQ(CarLightsItem()->ShownIndex(), 0);
            EXPECT_EQ(CarLightsSetting(), 0) << "the cars' lights treat the option as off";
            EXPECT_EQ(GameConfig.Snapshot().carLights, 3);
        }
        if (!c.shadowsItem)
        {
            EXPECT_EQ(WorldShadowsItem()->ShownIndex(), 0);
            EXPECT_FALSE(WaterReflectionsAvailable());
            EXPECT_EQ(GameConfig.Snapshot().worldShadows, 1);
        }
    }
}

TEST_F(OptionPanels, AChangedOptionAppliesAtOnceAndArmsTheSave)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> applied;
    };
    // The sound volume has to reach two groups, the menu's and the console's. Texture detail 0
    // arrives at the video device as 2, so the two numbers are not interchangeable.
    const Case cases[] = {
        {"sound volume", [] { SoundVolumeOption.Store(0.3f); },
         [] { return MenuGroup.gain == 0.3f && ConsoleGroup.gain == 0.3f; }},
        {"music volume", [] { MusicVolumeOption.Store(0.2f); }, [] { return MusicGroup.gain == 0.2f; }},
        {"texture detail", [] { TextureDetailOption.Store(0); },
         [] { return static_cast<D3D9Video*>(gEngine->video.get())->textureDetail == 2; }},
        {"brightness", [] { BrightnessOption.Store(55); }, [] { return BrightnessOption.value == 55; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared before each change, so a countdown of 0.1 afterwards was armed by this change
        // and not by the case before.
        GameConfig.saveCountdown = 0.0f;
        c.change();
        EXPECT_TRUE(c.applied());
        EXPECT_EQ(GameConfig.saveCountdown, 0.1f);
    }
}

} // namespace
