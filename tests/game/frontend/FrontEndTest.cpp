// The front end built as the program builds it, on a first run with a device of pixel-shader version 1.4:
// every option is applied before the availability of the Video items is settled, so the first run's car
// lights (every car, with shadows) come down to what the device can show; the keyboard is the selected
// controller with its bindings in the records; nothing can be resumed yet.
#include <gtest/gtest.h>

#include "FrontEndFixture.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItems.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"

namespace
{

using FrontEnd = FrontEndFixture;

TEST_F(FrontEnd, AFirstRunIsBuiltWithItsOptionsFittedToTheDevice)
{
    gEngine->video->pixelShaderVersion = 14;
    BuildFrontEnd();
    ASSERT_NE(GetMainMenu(), nullptr);
    ASSERT_NE(GameState, nullptr);
    EXPECT_EQ(CarLightsOption.value, 1);
    ASSERT_NE(CarLightsItem(), nullptr);
    EXPECT_TRUE(CarLightsItem()->Enabled());
    EXPECT_EQ(CarLightsItem()->enabledChoices, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(WorldShadowsItem()->Enabled());
    EXPECT_EQ(WorldShadowsOption.value, 1) << "kept while its item is disabled";
    EXPECT_EQ(GameConfig.selectedController, 0);
    EXPECT_EQ(KeyBindings[4].value.primaryCode, 57);
    EXPECT_EQ(KeyBindings[4].value.secondaryCode, 56);
    EXPECT_EQ(ControllerChoice.value, 0);
    EXPECT_FALSE(ControllerOption.item->Enabled()) << "the keyboard has no controller option";
    EXPECT_EQ(GetMainMenu()->items[kxMainMenu::kResumeItem].selectable, 0);
    EXPECT_EQ(GetMainMenu()->items[kxMainMenu::kCareerItem].selectable, 0);
    EXPECT_EQ(GetControlsPanel()->items.size(), 21u);
    ReleaseFrontEnd();
    EXPECT_EQ(GetMainMenu(), nullptr);
}

} // namespace
