// The menu items through their input, update and drawing: the highlight's pulse, clicks on enabled and
// disabled items, the slider's clamp, arrows and sound, key capture and its thresholds, shortened names,
// the choice item's stepping, the back item and the text item.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "engine/input/KeyCodes.h"
#include "engine/runtime/MenuTestSupport.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"

namespace
{

// Notes how it was activated, so a test can tell the ways apart and see that nothing happened at
// all.
class CountingItem final : public kxMenuItem
{
public:
    CountingItem() : kxMenuItem(u"Item", nullptr) {}
    void Activate(std::int32_t how) override { activations.push_back(how); }
    std::vector<std::int32_t> activations;
};

// A value that records every change it is told and can veto one by changing it.
template <class T> class WatchedValue final : public kxMenuValue<T>
{
public:
    // The proposal is noted as it arrives, before a replacement overwrites it; seen therefore
    // holds what the item asked for and not what the value became.
    void Change(T* proposed) override
    {
        seen.push_back(*proposed);
        if (replace)
        {
            *proposed = *replace;
        }
    }
    std::vector<T> seen;
    std::optional<T> replace;
};

using MenuItemsTest = MenuFixture;

TEST_F(MenuItemsTest, TheHighlightPulsesDownToAQuarterAndBackAndRecoversFourTimesAsFast)
{
    CountingItem item;
    ASSERT_TRUE(item.SetHighlight(true));
    // The steps build on each other: one item runs through all of them.
    struct Step
    {
        int frames; // of 0.125 s each
        float fade;
        bool rising;
    };
    // 2 per second down from 1: 0.25 after 0.375 s, then up to 1 after another 0.375 s.
    const Step steps[] = {{1, 0.75f, false}, {2, 0.25f, true}, {3, 1.0f, false}, {1, 0.75f, false}};
    // At 2 per second a frame changes the fade by 0.25. The first leaves 0.75, two more reach 0.25
    // and turn the direction, three lead back to 1 and turn it again, and the last leaves 0.75.
    for (const Step& step : steps)
    {
        for (int i = 0; i < step.frames; ++i)
        {
            item.Update(0.125f);
        }
        EXPECT_FLOAT_EQ(item.fade, step.fade);
        EXPECT_EQ((item.pulseFlags & kxMenuItem::kRising) != 0, step.rising);
    }
    // Without the highlight the fade climbs from 0.75 by 0.2 in 0.05 seconds, which is 4 per
    // second, and is then held at 1 instead of reaching 1.15.
    item.SetHighlight(false);
    item.Update(0.05f);
    EXPECT_FLOAT_EQ(item.fade, 0.95f);
    item.Update(0.05f);
    EXPECT_FLOAT_EQ(item.fade, 1.0f);
    EXPECT_EQ(item.pulseFlags & kxMenuItem::kRising, 0);
    item.Update(1.0f);
    EXPECT_FLOAT_EQ(item.fade, 1.0f);
}

TEST_F(MenuItemsTest, ClicksActivateAnEnabledItemAndAreRefusedByADisabledOne)
{
    // Left, right and third button activate with 1, 2 and 3. The first two need the cursor on the
    // text; the third works from anywhere.
    struct Case
    {
        const char* what;
        bool enabled;
        int button;
        IntPoint at;
        std::vector<std::int32_t> activations;
        int falseSounds;
    };
    // The item's text covers 100..140 by 50..66.
    const Case cases[] = {
        {"left click on it", true, kFirstMouseButton, {110, 55}, {1}, 0},
        {"right click on it", true, kFirstMouseButton + 1, {110, 55}, {2}, 0},
        {"left click beside it", true, kFirstMouseButton, {150, 55}, {}, 0},
        {"third button anywhere", true, kFirstMouseButton + 2, {500, 500}, {3}, 0},
        {"left click on it disabled", false, kFirstMouseButton, {110, 55}, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The sound list belongs to the fixture and would otherwise carry over from the case
        // before.
        audio->played.clear();
        CountingItem item;
        item.SetPosition(IntPoint{100, 50}, false);
        item.SetEnabled(c.enabled);
        input.NextFrame();
        input.pressed.insert(c.button);
        input.cursorAt = c.at;
        item.MouseOver(c.at);
        // A disabled item gets no HandleInput here, so its refusal sound has to come from
        // MouseOver.
        if (c.enabled)
        {
            item.HandleInput(c.at);
        }
        EXPECT_EQ(item.activations, c.activations);
        EXPECT_EQ(audio->Count("FALSE.WAV"), c.falseSounds);
    }
}

// The second constructor argument decides whether the text is greyed. Neither kind accepts the
// highlight.
TEST_F(MenuItemsTest, DisabledTextIsGreyedUnlessBright)
{
    kxTextItem greyed(u"Grey", true, nullptr);
    kxTextItem bright(u"Bright", false, nullptr);
    EXPECT_FALSE(greyed.SetHighlight(true));
    EXPECT_FALSE(bright.SetHighlight(true));
    greyed.Draw();
    bright.Draw();
    const DrawnItem* g = overlay->Find("text", u"Grey");
    const DrawnItem* b = overlay->Find("text", u"Bright");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(g->colour.r, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(g->colour.b, 152.0f / 255.0f);
    EXPECT_FLOAT_EQ(b->colour.r, 1.0f);
}

// The highlighted item pulses: even at the dim end of its pulse it reads warm (red above blue) where a
// disabled item reads cool grey (blue above red), so the two do not look alike.
TEST_F(MenuItemsTest, TheHighlightPulsesWarmAndDoesNotLookDisabled)
{
    kxChoiceItem lit(u"Lit", {u"A", u"B"}, nullptr, nullptr);
    ASSERT_TRUE(lit.SetHighlight(true));
    // Twenty steps of 0.05 seconds make one second, more than the 0.75 seconds of a whole pulse,
    // so the dim end is among the drawings checked.
    for (int i = 0; i < 20; ++i)
    {
        lit.Update(0.05f);
        // Drawings pile up in the list; without clearing it Find could return the text of an
        // earlier step.
        overlay->drawn.clear();
        lit.Draw();
        const DrawnItem* text = overlay->Find("text", u"Lit");
        ASSERT_NE(text, nullptr);
        EXPECT_GT(text->colour.r, text->colour.b + 0.5f) << i;
    }
}

TEST_F(MenuItemsTest, TheSliderClampsFollowsTheArrowsAndSounds)
{
    WatchedValue<float> volume;
    volume.value = 0.5f;
    kxSliderItem slider(u"Volume", &volume);
    // Building the slider already reports the starting value once, so whoever owns the value can
    // apply it before the first change.
    EXPECT_EQ(volume.seen, std::vector<float>({0.5f}));
    EXPECT_EQ(volume.item, &slider);
    EXPECT_EQ(audio->created, std::vector<std::string>({"SLIDER.WAV"}));
    slider.SetPosition(IntPoint{100, 50}, false);
    const IntRect bar = slider.BarRect();
    ASSERT_GT(bar.right - bar.left, 0) << "the bar has the texture's size";
    // The bar starts 250 pixels to the right of the item's own position.
    EXPECT_EQ(bar.left, 350);
    // The whole track is framed, so that a low volume still shows how far the bar could go.
    slider.Draw();
    // The frame is one pixel larger than the bar on every side.
    const auto framed = std::any_of(overlay->drawn.begin(), overlay->drawn.end(), [&bar](const DrawnItem& d) {
        return d.what == "scaled" && d.destination.left == static_cast<float>(bar.left - 1) &&
               d.destination.right == static_cast<float>(bar.right + 1) &&
               d.destination.top == static_cast<float>(bar.top - 1) &&
               d.destination.bottom == static_cast<float>(bar.bottom + 1);
    });
    EXPECT_TRUE(framed);

    // A click five pixels left of the bar counts as its left end.
    input.NextFrame();
    // Held and not merely pressed: the slider follows the button for as long as it is down.
    input.held = {kFirstMouseButton};
    // The margin beside the bar makes the ends easy to hit. Five pixels left still counts and is
    // clamped to 0, while eleven left or six above is outside it and leaves the value alone.
    slider.HandleInput(IntPoint{bar.left - 5, bar.top + 1});
    EXPECT_FLOAT_EQ(volume.value, 0.0f);
    // Too far left, or above, it does not count.
    volume.value = 0.5f;
    slider.HandleInput(IntPoint{bar.left - 11, bar.top + 1});
    slider.HandleInput(IntPoint{bar.left + 3, bar.top - 6});
    EXPECT_FLOAT_EQ(volume.value, 0.5f);
    input.held.clear();

    // Half a second of frames holding the right arrow adds a half.
    volume.value = 0.25f;
    input.held = {kxKey::Right};
    // The arrow's step is taken from the engine's frame time, as HandleInput gets only the cursor.
    // Ten calls of 0.05 take 0.25 to 0.75, and ten more would reach 1.25 but stop at 1.
    gEngine->frameTime = 0.05f;
    for (int i = 0; i < 10; ++i)
    {
        slider.HandleInput(IntPoint{});
    }
    EXPECT_NEAR(volume.value, 0.75f, 1e-5f);
    for (int i = 0; i < 10; ++i)
    {
        slider.HandleInput(IntPoint{});
    }
    EXPECT_FLOAT_EQ(volume.value, 1.0f);
    RecordingChannel* sound = audio->channel;
    ASSERT_NE(sound, nullptr);
    // Pitch and pan follow the value; these are their readings at the right end.
    EXPECT_FLOAT_EQ(sound->pitch, 2.0f);
    EXPECT_FLOAT_EQ(sound->pan, 1.0f);
    // Started once, however many changes follow; it fades out and stops a tenth of a second later.
    EXPECT_EQ(std::count(audio->channelCalls.begin(), audio->channelCalls.end(), "play"), 1);
    slider.Update(0.05f);
    EXPECT_FLOAT_EQ(sound->volume, 1.0f);
    slider.Update(0.05f);
    EXPECT_FLOAT_EQ(sound->volume, 0.5f);
    EXPECT_EQ(audio->channelCalls.back(), "stop");

    // The bar is drawn as wide as the value.
    volume.value = 0.5f;
    slider.Draw();
    ASSERT_NE(overlay->drawn.size(), 0u);
    // Only the part of the texture the value covers is used as the source, so the bar is cropped
    // and not squeezed. The newest drawing is the last in the list, behind those of the earlier
    // Draw.
    EXPECT_FLOAT_EQ(overlay->drawn.back().source.right, static_cast<float>((bar.right - bar.left) / 2));
}

TEST_F(MenuItemsTest, KeyCaptureTakesTheFirstControlPastItsThreshold)
{
    // One device reading for each row and the control code it must be stored as. Mouse movement
    // and pad axes have codes of their own, so a binding is a single number whatever the device.
    struct Case
    {
        const char* what;
        std::set<int> pressed;
        Vec3 mouse;
        MenuInput::Pad pad;
        int expected; // -1: still capturing
    };
    // The limits differ at their edge: the mouse has to move by more than 5, while a stick counts
    // from 0.9 on. If several keys are down, the lowest code wins.
    const Case cases[] = {
        {"a key", {kxKey::T}, {}, {}, kxKey::T},
        {"the lowest of two keys", {kxKey::P, kxKey::T}, {}, {}, kxKey::T},
        {"a mouse button", {kFirstMouseButton + 1}, {}, {}, kFirstMouseButton + 1},
        {"mouse right by exactly 5", {}, {5.0f, 0.0f, 0.0f}, {}, -1},
        {"mouse right by 5.5", {}, {5.5f, 0.0f, 0.0f}, {}, 264},
        {"mouse up by 6", {}, {0.0f, -6.0f, 0.0f}, {}, 265},
        {"wheel", {}, {0.0f, 0.0f, 120.0f}, {}, 268},
        {"stick left at exactly -0.9", {}, {}, {{-0.9f, 0.0f, 0.0f}, {0.0f, 0.0f}}, 397},
        {"stick left at -0.89", {}, {}, {{-0.89f, 0.0f, 0.0f}, {0.0f, 0.0f}}, -1},
        {"stick down", {}, {}, {{0.0f, 0.95f, 0.0f}, {0.0f, 0.0f}}, 400},
        {"second slider forward", {}, {}, {{}, {0.0f, 0.9f}}, 406},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxMenuValue<kxKeyBinding> binding;
        kxKeyBindingItem item(u"Fire", &binding);
        // The column is static, shared by all key items; 0 selects the primary key.
        kxKeyBindingItem::column = 0;
        item.Activate(0);
        ASSERT_TRUE(item.capturing);
        // Starts a new input frame, so the key that is captured is one pressed after the capture
        // began.
        input.NextFrame();
        input.pressed = c.pressed;
        input.motion = c.mouse;
        input.pads = {c.pad};
        item.HandleInput(IntPoint{});
        EXPECT_EQ(item.capturing, c.expected == -1);
        // An unset binding holds -1 too, so the rows that expect -1 also show that nothing was
        // stored.
        EXPECT_EQ(binding.value.primaryCode, c.expected);
        input.pads.clear();
    }
}

// One key must not sit in both columns of an action: the newly captured column wins and the other
// one is emptied.
TEST_F(MenuItemsTest, CapturingTheSecondaryKeyAsThePrimaryEmptiesTheSecondary)
{
    kxKeyBinding start;
    start.primaryCode = kxKey::P;
    start.secondaryCode = kxKey::T;
    WatchedValue<kxKeyBinding> binding;
    binding.value = start;
    kxMenuScreen screen(u"Keys", u"");
    auto* item = new kxKeyBindingItem(u"Fire", &binding);
    screen.AddItem(item);
    kxKeyBindingItem::column = 0;
    item->Activate(0);
    // While capturing, the screen stops reading the devices itself, or the key meant for the
    // binding would also steer the menu. All three switches come back with the capture.
    EXPECT_FALSE(screen.keyboard);
    EXPECT_FALSE(screen.mouse);
    EXPECT_FALSE(screen.showCursor);
    input.NextFrame();
    input.pressed = {kxKey::T};
    item->HandleInput(IntPoint{});
    EXPECT_FALSE(item->capturing);
    EXPECT_TRUE(screen.keyboard && screen.mouse && screen.showCursor);
    EXPECT_EQ(binding.value.primaryCode, kxKey::T);
    EXPECT_EQ(binding.value.secondaryCode, -1);
    // The stored names are renewed along with the codes; an empty column shows dashes.
    EXPECT_EQ(binding.value.primaryName, u"Control 20");
    EXPECT_EQ(binding.value.secondaryName, u"----");
    // The front end heard the finished record.
    ASSERT_FALSE(binding.seen.empty());
    EXPECT_EQ(binding.seen.back().primaryCode, kxKey::T);
    // Delete empties the chosen column.
    input.NextFrame();
    // Capturing is over, so Delete is no longer a key to bind but an order to clear the column.
    input.pressed = {kxKey::Delete};
    item->HandleInput(IntPoint{});
    EXPECT_EQ(binding.value.primaryCode, -1);
    EXPECT_EQ(binding.value.primaryName, u"----");
}

// The limit is checked against the full name; the dots are added after the part that fits.
TEST_F(MenuItemsTest, NamesWiderThan150PixelsAreShortenedWithDots)
{
    // Built without a value, the item still has one of its own, which is filled in below.
    kxKeyBindingItem item(u"Fire", nullptr);
    // Ten pixels a character: 15 characters are 150 pixels and fit; the 16th makes the name too wide.
    const std::u16string fifteen(15, u'x');
    EXPECT_EQ(item.FitName(fifteen), fifteen);
    // Seventeen characters are cut to the fifteen that fit and the dots follow, so the shortened
    // text itself is 180 pixels wide.
    EXPECT_EQ(item.FitName(fifteen + u"yz"), fifteen + u"...");
    item.value->value.primaryName = fifteen + u"y";
    item.Draw();
    EXPECT_NE(overlay->Find("text", fifteen + u"..."), nullptr);
}

TEST_F(MenuItemsTest, ChoicesStepWithOrWithoutWrapping)
{
    // The way of activation sets the direction: 0 for Enter and 1 for a left click go forward, 2
    // for a right click goes back, and 3 is ignored.
    struct Case
    {
        const char* what;
        bool wrap;
        std::vector<bool> enabled;
        std::int32_t start;
        std::int32_t how;
        std::int32_t expected;
    };
    // Disabled choices are skipped, but with none enabled the step is taken anyway, so the search
    // always ends. A stored index of 7 must come back into the list and not be used as it is.
    const Case cases[] = {
        {"Enter steps forward", true, {true, true, true}, 0, 0, 1},
        {"a right click steps back", true, {true, true, true}, 0, 2, 2},
        {"forward wraps to the first", true, {true, true, true}, 2, 1, 0},
        {"without wrap the last stays", false, {true, true, true}, 2, 1, 2},
        {"without wrap the first stays", false, {true, true, true}, 0, 2, 0},
        {"a disabled choice is skipped", true, {true, false, true}, 0, 0, 2},
        {"with every choice disabled the next is taken", true, {false, false, false}, 0, 0, 1},
        {"another button does nothing", true, {true, true, true}, 0, 3, 0},
        {"a stored index past the end steps to a choice", true, {true, true, true}, 7, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxMenuValue<std::int32_t> value;
        value.value = c.start;
        kxChoiceItem item(u"Detail", {u"Low", u"Medium", u"High"}, &value, nullptr);
        item.wrap = c.wrap;
        item.enabledChoices = c.enabled;
        audio->played.clear();
        item.Activate(c.how);
        EXPECT_EQ(value.value, c.expected);
        // The whole condition stands before the question mark. No click is heard for the ignored
        // button, nor when a list without wrapping is already at its end.
        EXPECT_EQ(audio->Count("CLICK.WAV"), c.how == 3 || (!c.wrap && c.start == c.expected) ? 0 : 1);
    }
}

TEST_F(MenuItemsTest, AChoiceOutsideTheListIsNeitherDrawnNorPointedAt)
{
    kxMenuValue<std::int32_t> value;
    value.value = 5;
    kxChoiceItem item(u"Detail", {u"Low"}, &value, nullptr);
    item.Draw();
    EXPECT_EQ(overlay->Find("text", u"Low"), nullptr);
    // The same point is hit further down once the index is valid, so the miss is due to the index
    // and not to the position.
    EXPECT_FALSE(item.MouseOver(IntPoint{255, 5}));
    value.value = 0;
    item.Draw();
    EXPECT_NE(overlay->Find("text", u"Low"), nullptr);
    EXPECT_TRUE(item.MouseOver(IntPoint{255, 5}));
}

TEST_F(MenuItemsTest, BackReturnsToThePreviousStateWithItsSound)
{
    kxMenuScreen previous(u"Previous", u"");
    WatchedValue<bool> done;
    kxBackItem back(u"Back", &done);
    // The global engine outlives this test, so its flags are saved here and put back at the end.
    const std::uint32_t flags = gEngine->engineFlags;
    gEngine->engineFlags |= kEngineManageStack;
    gEngine->current = nullptr;
    gEngine->previous = nullptr;
    // With no state to return to, the sound is left out, but the value still hears of the
    // activation.
    back.Activate(0);
    EXPECT_EQ(audio->Count("BACK.WAV"), 0);
    EXPECT_EQ(done.seen, std::vector<bool>({false, true}));

    gEngine->previous = &previous;
    back.Activate(1);
    EXPECT_EQ(gEngine->current, &previous);
    EXPECT_EQ(audio->Count("BACK.WAV"), 1);
    // The second activation adds the same pair, false and then true, and the value is left at
    // true.
    EXPECT_EQ(done.seen, std::vector<bool>({false, true, false, true}));
    EXPECT_TRUE(done.value);
    // The engine made this local screen current, so it is shut down by hand and every pointer the
    // engine may hold to it is cleared before it goes out of scope.
    previous.Deactivate();
    previous.Release();
    gEngine->current = nullptr;
    gEngine->previous = nullptr;
    gEngine->stack.clear();
    gEngine->engineFlags = flags;
}

} // namespace
