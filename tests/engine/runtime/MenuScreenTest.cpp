// The menu screen through its input, update and render: moving the highlight with the keys, the wheel,
// the mouse and shortcuts; the sounds of moving and leaving; the fade; the shared render targets.
#include <gtest/gtest.h>

#include "engine/input/KeyCodes.h"
#include "engine/runtime/MenuTestSupport.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"

namespace
{

// An item that records its activations.
class CountingScreenItem final : public kxMenuItem
{
public:
    explicit CountingScreenItem(const std::u16string& itemText) : kxMenuItem(itemText, nullptr) {}
    // Only the argument is stored and nothing else happens, so a test can check both how often the
    // item was activated and with which value.
    void Activate(std::int32_t how) override { activations.push_back(how); }
    std::vector<std::int32_t> activations;
};

// Each test builds its own screen over the fixture's recording doubles, calls Activate, feeds
// HandleInput one frame at a time and ends with Release. Each Activate needs its own Release,
// because the screen holds its render targets until the two balance.
class MenuScreenTest : public MenuFixture
{
protected:
    // Items "A", "B", "C" 24 pixels apart from (100, 100); all enabled.
    void AddItems(kxMenuScreen& screen, int count = 3)
    {
        for (int i = 0; i < count; ++i)
        {
            // One character in the 10 by 16 pixel font gives a text rectangle of the same size.
            // Item 1 therefore covers 100..110 by 124..140, with 8 empty pixels before item 2 at
            // 148.
            auto* item = new CountingScreenItem(std::u16string(1, static_cast<char16_t>(u'A' + i)));
            item->SetPosition(IntPoint{100, 100 + 24 * i}, false);
            // The screen's list keeps the item in a smart pointer, so the test does not delete it.
            screen.AddItem(item);
        }
    }
    CountingScreenItem* Item(kxMenuScreen& screen, int i)
    {
        // The cast is unchecked: it holds only for items that AddItems put there, and i must be
        // below the number added.
        return static_cast<CountingScreenItem*>(screen.items[static_cast<std::size_t>(i)].get());
    }
    void Press(kxMenuScreen& screen, int code)
    {
        // Clearing first keeps the previous key from counting as pressed again. The new key stays
        // pressed until the next NextFrame, so another HandleInput without one would see it a
        // second time.
        input.NextFrame();
        input.pressed.insert(code);
        screen.HandleInput();
    }
    // Gives one flag per item in list order. Comparing the whole vector catches a missing
    // highlight as well as a second one left behind.
    std::vector<bool> Highlights(kxMenuScreen& screen)
    {
        std::vector<bool> on;
        for (auto& item : screen.items)
        {
            on.push_back(item->Highlighted());
        }
        return on;
    }
};

TEST_F(MenuScreenTest, KeysAndWheelWrapAndSkipItemsThatRefuse)
{
    struct Case
    {
        const char* what;
        std::vector<bool> enabled;
        int start;
        int code;      // a key, or 0 for the wheel
        float wheel;   // the wheel's motion
        int expected;
    };
    const Case cases[] = {
        {"down on the last selects the first", {true, true, true}, 2, kxKey::Down, 0.0f, 0},
        {"up on the first selects the last", {true, true, true}, 0, kxKey::Up, 0.0f, 2},
        {"down skips a disabled item", {true, false, true}, 0, kxKey::Down, 0.0f, 2},
        {"wheel away from the player goes up", {true, true, true}, 1, 0, -120.0f, 0},
        {"wheel towards the player goes down", {true, true, true}, 1, 0, 120.0f, 2},
        {"every other item refusing, the selection stays", {true, false, false}, 0, kxKey::Down, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxMenuScreen screen(u"Test", u"");
        AddItems(screen);
        // The enabled states and the default item are set before Activate, so the opening
        // selection is already made under the conditions of the case.
        for (int i = 0; i < 3; ++i)
        {
            Item(screen, i)->SetEnabled(c.enabled[static_cast<std::size_t>(i)]);
        }
        screen.defaultItem = c.start;
        screen.Activate();
        // Drops the key of the previous case, since the input object is shared by the whole loop.
        input.NextFrame();
        if (c.code != 0)
        {
            input.pressed.insert(c.code);
        }
        // The wheel travels in the z part of the mouse motion. It has to be set after NextFrame,
        // which zeroes the motion.
        input.motion.z = c.wheel;
        screen.HandleInput();
        EXPECT_EQ(screen.selected, c.expected);
        EXPECT_TRUE(Item(screen, c.expected)->Highlighted());
        // Checking the expected item alone would miss an old item that kept its highlight, so the
        // lit ones are counted too.
        int highlighted = 0;
        for (bool on : Highlights(screen))
        {
            highlighted += on ? 1 : 0;
        }
        EXPECT_EQ(highlighted, 1);
        screen.Deactivate();
        screen.Release();
    }
}

TEST_F(MenuScreenTest, WithoutItemsNothingIsSelectedAndKeysDoNothing)
{
    kxMenuScreen screen(u"Empty", u"");
    screen.Activate();
    // Enter is included because it acts on the selected item, and here the selection is -1, which
    // must not be used as an index.
    for (int code : {kxKey::Down, kxKey::Up, kxKey::Enter})
    {
        Press(screen, code);
    }
    EXPECT_EQ(screen.selected, -1);
    EXPECT_TRUE(audio->played.empty());
    screen.Release();
}

TEST_F(MenuScreenTest, TheMouseEnteringAnItemHighlightsItWithOneSound)
{
    kxMenuScreen screen(u"Test", u"");
    AddItems(screen);
    screen.Activate();
    // Over "B" (text rectangle 100..110 by 124..140), moving for three frames.
    input.cursorAt = IntPoint{105, 130};
    // The sound belongs to the change of selection, from item 0 to item 1 in the first frame. The
    // two further frames move within the same item and must stay silent.
    for (int frame = 0; frame < 3; ++frame)
    {
        input.NextFrame();
        // NextFrame stills the mouse, so the motion is set again in each frame.
        input.motion.x = 3.0f;
        screen.HandleInput();
    }
    EXPECT_EQ(screen.selected, 1);
    EXPECT_EQ(audio->Count("MENUMOVE.WAV"), 1);
    // Off every item the selection stays.
    input.cursorAt = IntPoint{400, 400};
    input.NextFrame();
    input.motion.y = 2.0f;
    screen.HandleInput();
    EXPECT_EQ(screen.selected, 1);
    EXPECT_EQ(audio->Count("MENUMOVE.WAV"), 1);
    screen.Deactivate();
    screen.Release();
}

TEST_F(MenuScreenTest, AShortcutPicksAnItemTheArrowsSkipAndActivatesIt)
{
    kxMenuScreen screen(u"Test", u"");
    AddItems(screen);
    // Without this flag the arrow keys pass the item by, so only the shortcut can select it.
    Item(screen, 2)->controlFlags &= ~kxGUIControl::kNavigable;
    screen.AddShortcut(kxKey::T, 2);
    screen.Activate();
    Press(screen, kxKey::T);
    EXPECT_EQ(screen.selected, 2);
    // A shortcut activates with the same value, 0, as the Enter key does.
    EXPECT_EQ(Item(screen, 2)->activations, std::vector<std::int32_t>({0}));
    // The pick flag must not stay on the item once the shortcut has been handled.
    EXPECT_EQ(Item(screen, 2)->elementFlags & kxGUIElement::kShortcutPick, 0);
    // Moving on takes its highlight away, although it could not take one by itself.
    Press(screen, kxKey::Down);
    // Item 2 is the last, so Down wraps round to item 0.
    EXPECT_EQ(screen.selected, 0);
    EXPECT_EQ(Highlights(screen), std::vector<bool>({true, false, false}));
    screen.Deactivate();
    screen.Release();
}

TEST_F(MenuScreenTest, EnterActivatesTheSelectedItemOnlyWhileItIsEnabled)
{
    kxMenuScreen screen(u"Test", u"");
    AddItems(screen);
    screen.Activate();
    Press(screen, kxKey::Enter);
    // No default item was set, and the screen opened with item 0 selected.
    EXPECT_EQ(Item(screen, 0)->activations, std::vector<std::int32_t>({0}));
    // Disabled while selected (the resume item when a game ends): greyed, and Enter does nothing.
    Item(screen, 0)->SetEnabled(false);
    EXPECT_FALSE(Item(screen, 0)->Highlighted());
    Press(screen, kxKey::PadEnter);
    // The one activation is the earlier one, made while the item was enabled.
    EXPECT_EQ(Item(screen, 0)->activations.size(), 1u);
    screen.Deactivate();
    screen.Release();
}

TEST_F(MenuScreenTest, LeavingPlaysMenuWavAndReturningHighlightsTheDefaultItem)
{
    kxMenuScreen screen(u"Test", u"");
    AddItems(screen);
    screen.defaultItem = 1;
    screen.Activate();
    Press(screen, kxKey::Down);
    EXPECT_EQ(screen.selected, 2);
    screen.Deactivate();
    // The sound comes from Deactivate; opening the screen and moving the highlight do not play
    // this file.
    EXPECT_EQ(audio->Count("MENU.WAV"), 1);
    EXPECT_EQ(Highlights(screen), std::vector<bool>({false, false, false}));
    screen.Activate();
    // The selection was 2 when the screen was left, but a new activation starts again from the
    // default item.
    EXPECT_EQ(screen.selected, 1);
    EXPECT_EQ(Highlights(screen), std::vector<bool>({false, true, false}));
    screen.Deactivate();
    // Two releases answer the two activations above; Deactivate does not give the render targets
    // back.
    screen.Release();
    screen.Release();
}

TEST_F(MenuScreenTest, TheScreenFadesInOverOneSecondUnderAnUnfadedCursor)
{
    kxMenuScreen screen(u"Test", u"");
    AddItems(screen, 1);
    // Starting from zero makes the fade begin at a known value.
    screen.alpha = 0.0f;
    screen.Activate();
    ASSERT_NE(screen.renderTarget, nullptr);
    input.cursorAt = IntPoint{300, 200};
    // Each update adds the frame time of 0.4 seconds: 0.4, then 0.8, then 1.2 held at 1.0, where
    // it stays.
    const float expected[] = {0.4f, 0.8f, 1.0f, 1.0f};
    for (float alpha : expected)
    {
        gEngine->frameTime = 0.4f;
        // Emptied before Update and again before Render, so that what goes into the target is told
        // apart from what goes onto the screen.
        overlay->drawn.clear();
        screen.Update();
        // Drawn into the target: the item's text.
        EXPECT_NE(overlay->Find("text", u"A"), nullptr);
        overlay->drawn.clear();
        screen.Render();
        // The order matters: the target comes first and the cursor second, so the cursor lies on
        // top.
        ASSERT_EQ(overlay->drawn.size(), 2u);
        const DrawnItem& target = overlay->drawn[0];
        EXPECT_EQ(target.what, "scaled");
        EXPECT_FLOAT_EQ(target.colour.a, alpha);
        EXPECT_EQ(target.destination.right, 800.0f);
        EXPECT_EQ(target.destination.bottom, 600.0f);
        // The target's picture is the screen's size, in its top-left corner.
        EXPECT_EQ(target.source.right, 800.0f);
        EXPECT_EQ(target.source.bottom, 600.0f);
        const DrawnItem& cursor = overlay->drawn[1];
        EXPECT_EQ(cursor.what, "image");
        EXPECT_EQ(cursor.destination.left, 300.0f);
        EXPECT_EQ(cursor.destination.top, 200.0f);
        // The cursor is drawn outside the target, so it is fully opaque even in the first frame,
        // when the menu is at 0.4.
        EXPECT_FLOAT_EQ(cursor.colour.a, 1.0f);
    }
    screen.ShowCursor(false);
    overlay->drawn.clear();
    screen.Render();
    EXPECT_EQ(overlay->drawn.size(), 1u);
    screen.Deactivate();
    screen.Release();
}

TEST_F(MenuScreenTest, ScreensShownTogetherHaveTheirOwnTargetsAndGiveThemBack)
{
    kxMenuScreen first(u"First", u"");
    kxMenuScreen second(u"Second", u"");
    first.Activate();
    second.Activate();
    ASSERT_NE(first.renderTarget, nullptr);
    ASSERT_NE(first.depthSurface, nullptr);
    EXPECT_NE(first.renderTarget, second.renderTarget);
    EXPECT_NE(first.depthSurface, second.depthSurface);
    // The target is wider than the 800 pixel video mode, which is why Render has to cut its
    // picture out of a corner.
    EXPECT_EQ(first.renderTarget->GetWidth(), 1024.0f);
    // Remembered now, because releasing a screen clears its own pointer.
    kxTexture* secondTarget = second.renderTarget;
    // A second activation of the same screen keeps its pair until both are released.
    first.Activate();
    first.Release();
    EXPECT_NE(first.renderTarget, nullptr);
    first.Release();
    second.Release();
    EXPECT_EQ(first.renderTarget, nullptr);
    // Released pairs stay in the engine's pool for reuse instead of being destroyed.
    EXPECT_EQ(gEngine->menuTargets.targets.size(), 2u);
    // The pair given back last is taken first.
    kxMenuScreen third(u"Third", u"");
    third.Activate();
    // The second screen was released after the first, so its pair is the one handed out.
    EXPECT_EQ(third.renderTarget, secondTarget);
    third.Release();
}

} // namespace
