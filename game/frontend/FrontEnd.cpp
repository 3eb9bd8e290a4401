/*
 * Builds the menu screens, holds them for the getters and deletes them again, and hands the game a
 * table of hooks into all this. BuildFrontEnd and ReleaseFrontEnd are a pair, and mainMenu doubles
 * as the sign that the front end exists, so repeating either call does nothing. The screen
 * pointers are null before the first and after the second, and callers of the getters must allow
 * for that.
 */
#include "game/frontend/FrontEnd.h"

#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "engine/runtime/menu/MenuItem.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/HighScoreScreen.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/Controllers.h"
#include "game/frontend/CreditsPanel.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/LobbyScreens.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/NewHighScore.h"
#include "game/frontend/OptionPanels.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/vehicles/cartypes/CarType.h"

namespace
{

kxMainMenu* mainMenu = nullptr;
kxOptionsMenu* optionsMenu = nullptr;
kxMenuScreen* videoPanel = nullptr;
kxMenuScreen* audioPanel = nullptr;
kxMenuScreen* controlsPanel = nullptr;
kxCreditsPanel* creditsPanel = nullptr;

} // namespace

kxMainMenu* GetMainMenu()
{
    return mainMenu;
}

kxOptionsMenu* GetOptionsMenu()
{
    return optionsMenu;
}

kxMenuScreen* GetVideoPanel()
{
    return videoPanel;
}

kxMenuScreen* GetAudioPanel()
{
    return audioPanel;
}

kxMenuScreen* GetControlsPanel()
{
    return controlsPanel;
}

kxCreditsPanel* GetCreditsPanel()
{
    return creditsPanel;
}

MLP* CreateLoadScreen(const std::u16string& scriptPath, const std::u16string& worldPath)
{
    auto* screen = new kxLoadScreen(0);
    screen->scriptPath = scriptPath;
    screen->worldPath = worldPath;
    return screen;
}

void SetResumeItemEnabled(bool enabled)
{
    // May be called with no front end built; the menu and the game state are checked separately,
    // so either can be there without the other.
    if (mainMenu != nullptr)
    {
        mainMenu->items[kxMainMenu::kResumeItem].selectable = enabled ? 1 : 0;
    }
    if (GameState != nullptr)
    {
        // A network game runs on under the menu; a local one pauses.
        const bool keepRunning = enabled && IsNetworkGame();
        GameState->updateWhenCovered = keepRunning;
        GameState->keepWhenCovered = keepRunning;
    }
}

void SetCareerItemEnabled(bool enabled)
{
    if (mainMenu != nullptr)
    {
        mainMenu->items[kxMainMenu::kCareerItem].selectable = enabled ? 1 : 0;
    }
}

void BuildFrontEnd()
{
    if (mainMenu != nullptr)
    {
        return;
    }
    // Widget sounds hang under the menu group, and the menu and console groups under the engine's
    // volume. The groups are not created here, so ReleaseFrontEnd has to take these links apart,
    // in reverse order.
    MenuGroup.AddChild(&WidgetSoundGroup);
    gEngine->volume.AddChild(&MenuGroup);
    gEngine->volume.AddChild(&ConsoleGroup);
    SetMenuVolumeGroup(&MenuGroup);
    if (gEngine->console != nullptr)
    {
        gEngine->console->volumeGroup = &ConsoleGroup;
    }
    MakeHighScoreScreen = &NewHighScoreScreen;

    // The pointer is not kept here: the state is used, and later deleted, through GameState.
    new kxGameState();
    BuildOnOffAndPercentLists();
    mainMenu = new kxMainMenu();
    if (TestMode != 0)
    {
        mainMenu->AddCommand(LoadScriptCommand());
    }
    optionsMenu = new kxOptionsMenu();
    BuildVideoLists();
    // Each option takes effect as its item is built, and again as the settings are loaded.
    InstallOptionHandlers();
    videoPanel = BuildVideoPanel();
    audioPanel = BuildAudioPanel();
    // The main menu exists by this point, so a call through this pointer finds its career item.
    GameConfig.setCareerItemEnabled = &SetCareerItemEnabled;
    GameConfig.SetUpPaths(u"VelvetRun");
    // Discovery comes before the panel is built, so the choice texts and devices are already
    // listed. OnControllerChanged comes after it, because it enables or disables the panel's items
    // and passes over those that don't exist.
    const std::int32_t device = DiscoverControllers();
    controlsPanel = BuildControlsPanel();
    creditsPanel = new kxCreditsPanel();
    const std::int32_t choice = OnControllerChanged(device);
    // An index of -1 means that the device has no choice in the list; the panel's value then stays
    // as it was.
    if (choice >= 0)
    {
        ControllerChoice.value = choice;
    }
    // No game is there to resume yet. This also clears the game state's two covered flags.
    SetResumeItemEnabled(false);
    LoadCarTypes(false);
    UpdateVideoOptionAvailability();
}

void ReleaseFrontEnd()
{
    if (mainMenu == nullptr)
    {
        return;
    }
    // Goes before the deletions, because one of these screens may still be among the engine's
    // states.
    gEngine->ReleaseAllStates();
    delete creditsPanel;
    creditsPanel = nullptr;
    delete controlsPanel;
    controlsPanel = nullptr;
    delete audioPanel;
    audioPanel = nullptr;
    delete videoPanel;
    videoPanel = nullptr;
    delete optionsMenu;
    optionsMenu = nullptr;
    delete mainMenu;
    mainMenu = nullptr;
    // The screen pointers are null by now, so anything that asks for a menu during this deletion
    // gets null and not a deleted screen.
    delete GameState;
    MakeHighScoreScreen = nullptr;
    GameConfig.setCareerItemEnabled = nullptr;
    // The console's group is cleared only if it is still the one set by BuildFrontEnd; a group set
    // since then is kept.
    if (gEngine->console != nullptr && gEngine->console->volumeGroup == &ConsoleGroup)
    {
        gEngine->console->volumeGroup = nullptr;
    }
    SetMenuVolumeGroup(nullptr);
    gEngine->volume.RemoveChild(&ConsoleGroup);
    gEngine->volume.RemoveChild(&MenuGroup);
    MenuGroup.RemoveChild(&WidgetSoundGroup);
}

kxFrontEndHooks MakeFrontEndHooks()
{
    kxFrontEndHooks hooks;
    hooks.buildFrontEnd = &BuildFrontEnd;
    hooks.releaseFrontEnd = &ReleaseFrontEnd;
    // The lambda converts the kxMainMenu pointer to the MLP pointer that the hook returns.
    hooks.getMainMenu = []() -> MLP* { return GetMainMenu(); };
    hooks.setResumeItemEnabled = &SetResumeItemEnabled;
    hooks.switchToMenuDisplay = &SwitchToMenuDisplay;
    hooks.switchToGameDisplay = []() { GameConfig.EnterGameDisplay(); };
    hooks.createLoadScreen = &CreateLoadScreen;
    // The panel is looked up when the hook is called, not here, since the table also carries
    // buildFrontEnd and so exists before the panel does.
    hooks.showEndCredits = []() {
        if (GetCreditsPanel() != nullptr)
        {
            gEngine->PushMLP(GetCreditsPanel(), true);
        }
    };
    hooks.setCareerItemEnabled = &SetCareerItemEnabled;
    hooks.quickGame = &PrologueFollowUp;
    AddLobbyHooks(hooks);
    return hooks;
}
