// Controllers and bindings: discovery matches the controllers to their stored entries (codes moved to the
// controller's place, absent ones left at device -1, a new known product as the first controller selected,
// an undescribable controller left out of the choices), real virtual SDL controllers get their product's
// default bindings and drive the actions, a key bound to another action leaves the one that had it, and the
// mouse axes read as half axes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FrontEndFixture.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "engine/window/Window.h"
#include "support/VirtualControllers.h"

namespace
{

// Controllers the test describes: a product identifier each, or none for one that cannot be read.
class PadsInput final : public kxInputSystem
{
public:
    void Init(kxWindow*, bool, kxLanguage*) override {}
    void Update(float) override {}
    // An unreadable controller still counts here, so the ones after it keep their index.
    int GetJoystickCount() override { return static_cast<int>(products.size()); }
    bool GetJoystickInfo(int index, std::u16string& name, std::uint32_t& productId, std::uint32_t&) override
    {
        // Product 0 plays the controller that cannot be described. An index here is one less than
        // the device number used in the entries, where 0 is the keyboard.
        if (products[static_cast<std::size_t>(index)] == 0)
        {
            return false;
        }
        name = FormatWide("Pad %d", index);
        productId = products[static_cast<std::size_t>(index)];
        return true;
    }
    std::u16string GetControlName(int code) override { return code < 0 ? u"----" : FormatWide("Control %d", code); }

    std::vector<std::uint32_t> products;
};

// An entry as the settings would hold it. Action 0 gets a controller code as its primary, written
// as if the controller were the first one, and key 5 as its secondary, which must not move with
// the controller.
kxControllerEntry StoredPad(std::int32_t product, std::int32_t firstCode)
{
    kxControllerEntry entry;
    entry.productId = product;
    entry.bindings.assign(kActionCount, kxBindingPair{});
    entry.bindings[0] = {firstCode, 5};
    entry.option = 1;
    entry.setting = 0.5f;
    return entry;
}

using Controllers = FrontEndFixture;

TEST_F(Controllers, DiscoveryMatchesStoredEntriesAndChoosesTheEntryToSelect)
{
    // As a new first controller, kKnown is the product that discovery selects by itself. The
    // stored product gets selected only through the stored selection.
    constexpr std::uint32_t kKnown = 0x334d7d82;
    constexpr std::int32_t kStored = 0x2222;
    struct Case
    {
        const char* what;
        std::vector<std::uint32_t> pads;
        bool storedPad;
        std::int32_t storedSelection;
        std::int32_t device;
        std::vector<std::int32_t> choiceDevices;
        // The stored pad's first code afterwards.
        std::int32_t storedCode;
    };
    // A stored code moves up by kJoystickCodes, 138, for each place after the first: 274 becomes
    // 412 on the second controller and 274 + 2 * 138 = 550 on the third. With the controller
    // absent it stays 274.
    const Case cases[] = {
        {"a known product first seen as controller 0 is selected", {kKnown}, false, -1, 1, {0, 1}, 0},
        {"an unknown product first seen is not", {0x1111}, false, -1, 0, {0, 1}, 0},
        {"a known product as controller 1 is not", {0x1111, kKnown}, false, -1, 0, {0, 1, 2}, 0},
        {"a selected controller now absent gives way to the keyboard", {}, true, 1, 0, {0}, 274},
        {"a stored controller found as the third: button 5 stored as 274 is 550 again", {0x1111, 0x3333, kStored},
         true, 1, 3, {0, 1, 2, 3}, 550},
        {"an undescribable controller is left out; the next keeps its number", {0, kStored}, true, 1, 2, {0, 2}, 412},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PadsInput pads;
        pads.products = c.pads;
        gEngine->input = &pads;
        GameConfig.controllers.clear();
        // The defaults supply entry 0, the keyboard, so the stored pad pushed below becomes entry
        // 1, which is what a stored selection of 1 names.
        GameConfig.ApplyDefaults();
        if (c.storedPad)
        {
            GameConfig.controllers.push_back(StoredPad(kStored, 274));
        }
        GameConfig.selectedController = c.storedSelection;

        // The result is a device number, not an index into the entries or the choices. Discovery
        // only proposes it; OnControllerChanged below makes the selection.
        const std::int32_t device = DiscoverControllers();
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(ControllerChoiceDevices(), c.choiceDevices);
        EXPECT_EQ(ControllerChoiceTexts().size(), c.choiceDevices.size());
        EXPECT_EQ(GameConfig.selectedController, -1) << "nothing is selected until the panel exists";
        EXPECT_EQ(GameConfig.controllers[0].device, 0);
        EXPECT_EQ(GameConfig.controllers[0].gameController, 0);
        if (c.storedPad)
        {
            EXPECT_EQ(GameConfig.controllers[1].bindings[0].primary, c.storedCode);
            EXPECT_EQ(GameConfig.controllers[1].bindings[0].secondary, 5) << "keys stay";
        }
        // Takes a device number and returns its position among the choices. The two differ once a
        // controller is left out: in the last case device 2 is at position 1 of {0, 2}.
        const std::int32_t choice = OnControllerChanged(device);
        const kxControllerEntry* selected = GameConfig.SelectedController();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->device, c.device);
        EXPECT_EQ(ControllerChoiceDevices()[static_cast<std::size_t>(choice)], c.device);
        // Selecting copies the entry's bindings into the records, so the records must show the
        // moved code, not the stored one.
        EXPECT_EQ(KeyBindings[0].value.primaryCode, selected->bindings[0].primary);
        // The double lives only for this pass of the loop, so the engine is given the fixture's
        // input back before it goes.
        gEngine->input = &input;
    }
}

// Two controllers of one product each find an entry of their own, so neither entry's codes are moved twice;
// the stored selection names an entry, which is selected whichever controller it is now; a file without
// entries still drives with the keyboard.
TEST_F(Controllers, EachControllerKeepsItsOwnEntryAndTheSelectionFollowsItsEntry)
{
    constexpr std::int32_t kSame = 0x5555;
    constexpr std::int32_t kOther = 0x6666;
    PadsInput pads;
    gEngine->input = &pads;

    // Entries of equal product are handed out in order: the first controller takes entry 1 and
    // leaves 274 alone, the second takes entry 2 and moves 275 to 413.
    pads.products = {kSame, kSame};
    GameConfig.controllers.clear();
    GameConfig.ApplyDefaults();
    GameConfig.controllers.push_back(StoredPad(kSame, 274));
    GameConfig.controllers.push_back(StoredPad(kSame, 275));
    GameConfig.selectedController = 2;
    std::int32_t device = DiscoverControllers();
    ASSERT_EQ(GameConfig.controllers.size(), 3u) << "no new entry for a stored product";
    EXPECT_EQ(GameConfig.controllers[1].device, 1);
    EXPECT_EQ(GameConfig.controllers[1].bindings[0].primary, 274);
    EXPECT_EQ(GameConfig.controllers[2].device, 2);
    EXPECT_EQ(GameConfig.controllers[2].bindings[0].primary, 275 + kJoystickCodes);
    OnControllerChanged(device);
    EXPECT_EQ(GameConfig.selectedController, 2);

    // The stored entries in the other order than the controllers now come.
    pads.products = {kOther, kSame};
    // Discovery has rewritten the codes in the entries, so the second part starts again from fresh
    // ones; otherwise a code already moved would be moved again.
    GameConfig.controllers.clear();
    GameConfig.ApplyDefaults();
    GameConfig.controllers.push_back(StoredPad(kSame, 274));
    GameConfig.controllers.push_back(StoredPad(kOther, 280));
    // Entry 1 is kSame, now the second controller. The device to select is therefore 2 while the
    // selected entry stays 1, and its code 274 reads 412.
    GameConfig.selectedController = 1;
    device = DiscoverControllers();
    EXPECT_EQ(device, 2) << "the stored selection's controller is the second";
    OnControllerChanged(device);
    EXPECT_EQ(GameConfig.selectedController, 1);
    EXPECT_EQ(KeyBindings[0].value.primaryCode, 274 + kJoystickCodes);

    // With neither controllers nor entries, discovery has to create the keyboard entry itself,
    // since the defaults are not applied here.
    pads.products = {};
    GameConfig.controllers.clear();
    GameConfig.selectedController = 0;
    EXPECT_EQ(DiscoverControllers(), 0);
    ASSERT_EQ(GameConfig.controllers.size(), 1u);
    EXPECT_EQ(GameConfig.controllers[0].bindings[0], kKeyboardBindings[0]);
    gEngine->input = &input;
}

TEST_F(Controllers, ANewControllerGetsItsProductsBindingsOnItsOwnCodes)
{
    // Product 0x4e4cda83 as controller 1: its axes and buttons, two keys, nothing for actions 12 and 13.
    const std::vector<kxBindingPair> pairs = DefaultControllerBindings(0x4e4cda83, 1);
    // Controller 1 owns the second block of kJoystickCodes codes, so its axes and buttons are
    // counted from here. Keys such as 35 and 38 below are not shifted, and -1 leaves the second
    // column unbound.
    const std::int32_t base = kFirstJoystickCode + kJoystickCodes;
    ASSERT_EQ(pairs.size(), kActionCount);
    EXPECT_EQ(pairs[0], (kxBindingPair{base + 134, -1}));
    EXPECT_EQ(pairs[3], (kxBindingPair{base + 129, -1}));
    EXPECT_EQ(pairs[4], (kxBindingPair{base + 2, -1}));
    EXPECT_EQ(pairs[8], (kxBindingPair{35, -1}));
    EXPECT_EQ(pairs[9], (kxBindingPair{38, -1}));
    EXPECT_EQ(pairs[11], (kxBindingPair{base + 4, -1}));
    EXPECT_EQ(pairs[12], kxBindingPair{});
    EXPECT_EQ(pairs[13], kxBindingPair{});
}

// A window the size the game opens; every injected event counts as ours.
class TestWindow final : public kxWindow
{
public:
    TestWindow()
    {
        width = 800;
        height = 600;
    }
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return true; }
};

TEST_F(Controllers, VirtualControllersAreDiscoveredAndDriveTheirActions)
{
    VirtualControllers controllers;
    ASSERT_TRUE(controllers.attached);
    TestWindow window;
    auto real = std::make_unique<kxInputSystem>();
    real->Init(&window, false, nullptr);
    gEngine->input = real.get();
    // The machine may have controllers of its own, so the two virtual ones are taken to be the
    // last two. Without others this is 0, and the entries are the keyboard and two more.
    const int first = real->GetJoystickCount() - 2;

    GameConfig.ApplyDefaults();
    const std::int32_t device = DiscoverControllers();
    EXPECT_EQ(device, 0) << "unknown products are not selected";
    ASSERT_EQ(GameConfig.controllers.size(), static_cast<std::size_t>(first + 3));
    // A reference into the vector: nothing may add an entry before its last use in
    // OnControllerChanged below.
    const kxControllerEntry& second = GameConfig.controllers.back();
    EXPECT_EQ(second.device, first + 2);
    EXPECT_EQ(second.option, 1);
    EXPECT_EQ(second.setting, 1.0f);
    // Any other product: steering left on the X axis's negative half, accelerating on Y's.
    const std::int32_t base = kFirstJoystickCode + kJoystickCodes * (first + 1);
    EXPECT_EQ(second.bindings[2], (kxBindingPair{base + 128, -1}));
    EXPECT_EQ(second.bindings[0], (kxBindingPair{base + 130, -1}));
    EXPECT_EQ(ControllerChoiceTexts().back(), u"Test Pad Two");

    OnControllerChanged(second.device);
    // Axis 0 at its negative end must read as 1 on the half bound to action 2 and as 0 on the
    // opposite half, bound to action 3.
    SDL_JoystickSetVirtualAxis(controllers.pads[1], 0, -32768);
    SDL_JoystickSetVirtualButton(controllers.pads[1], 3, SDL_PRESSED);
    // SDL applies values set on a virtual joystick only at its next update. The window's
    // PumpMessages does nothing, so the test pumps the events before the input system reads them.
    SDL_PumpEvents();
    real->Update(0.01f);
    EXPECT_FLOAT_EQ(GetControlValue(real.get(), KeyBindings[2].value.primaryCode), 1.0f) << "steer left";
    EXPECT_EQ(GetControlValue(real.get(), KeyBindings[3].value.primaryCode), 0.0f) << "not right";
    EXPECT_EQ(GetControlValue(real.get(), KeyBindings[4].value.primaryCode), 1.0f) << "button 3: the handbrake";
    EXPECT_TRUE(WasControlPressed(real.get(), KeyBindings[4].value.primaryCode));

    // The engine holds a plain pointer, so it is pointed back at the fixture's input before the
    // real system is destroyed.
    gEngine->input = &input;
    real.reset();
}

TEST_F(Controllers, AKeyBoundToAnotherActionLeavesTheActionThatHadIt)
{
    BuildOnOffAndPercentLists();
    InstallOptionHandlers();
    GameConfig.ApplyDefaults();
    DiscoverControllers();
    std::unique_ptr<kxMenuScreen> panel(BuildControlsPanel());
    // Discovery alone selects nothing; it is with the panel built that the records hold the
    // keyboard's bindings. The test needs 157 to be taken already, or there would be nothing to
    // remove.
    ASSERT_EQ(KeyBindings[5].value.secondaryCode, 157) << "boost: right Ctrl as its second key";
    // Action 2's item (steer left): its first column captures right Ctrl.
    auto* item = static_cast<kxKeyBindingItem*>(panel->items[2 + 2].get());
    // The column is static, shared by all binding items, so it is set explicitly: 0 captures the
    // primary key, not the secondary.
    kxKeyBindingItem::column = 0;
    item->Activate(0);
    // Zeroed after the setup, so that the 0.1 checked at the end can only come from the capture.
    GameConfig.saveCountdown = 0.0f;
    input.NextFrame();
    input.pressed = {157};
    item->HandleInput(IntPoint{});

    EXPECT_EQ(KeyBindings[2].value.primaryCode, 157);
    EXPECT_EQ(KeyBindings[2].value.primaryName, u"Control 157");
    // Only the column that held the key is emptied; the action keeps its other key, 29.
    EXPECT_EQ(KeyBindings[5].value.secondaryCode, -1);
    EXPECT_EQ(KeyBindings[5].value.secondaryName, u"----");
    EXPECT_EQ(KeyBindings[5].value.primaryCode, 29) << "left Ctrl stays";
    // The change must reach the selected controller's entry as well as the records, for both the
    // action that gained the key and the one that lost it.
    const kxControllerEntry& keyboard = GameConfig.controllers[0];
    EXPECT_EQ(keyboard.bindings[2], (kxBindingPair{157, -1}));
    EXPECT_EQ(keyboard.bindings[5], (kxBindingPair{29, -1}));
    EXPECT_EQ(GameConfig.saveCountdown, 0.1f);
}

TEST_F(Controllers, MouseAxesReadAsHalves)
{
    // Each mouse axis takes two neighbouring codes, the negative half first. Motion -20 reads 1 on
    // the left code and 0 on the right, so a half never gives a negative value.
    const std::int32_t left = kFirstMouseAxis;
    const std::int32_t right = kFirstMouseAxis + 1;
    struct Case
    {
        float motionX;
        float left;
        float right;
    };
    // Motion 5 gives half the range and 20 the full 1.0, which is also the value for the same
    // motion the other way.
    const Case cases[] = {{20.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.5f}, {-20.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.motionX);
        input.motion = Vec3{c.motionX, 0.0f, 0.0f};
        EXPECT_FLOAT_EQ(GetControlValue(&input, left), c.left);
        EXPECT_FLOAT_EQ(GetControlValue(&input, right), c.right);
    }
    // An unbound column holds -1, so reading that code must give 0 rather than some control's
    // value.
    EXPECT_EQ(GetControlValue(&input, -1), 0.0f);
}

} // namespace
