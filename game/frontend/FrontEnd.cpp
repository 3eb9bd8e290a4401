// The front end: its screens, the game state and the display switches.
#include "game/frontend/FrontEnd.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "game/common/GameConfig.h"
#include "game/common/HighScoreScreen.h"
#include "game/common/VolumeGroups.h"
#include "game/frontend/CreditsPanel.h"
#include "game/frontend/LobbyScreens.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/NewHighScore.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"

namespace
{

kxMainMenu* mainMenu = nullptr;

} // namespace

MLP* CreateLoadScreen(const std::u16string& scriptPath, const std::u16string& worldPath)
{
    auto* screen = new kxLoadScreen(0);
    screen->scriptPath = scriptPath;
    screen->worldPath = worldPath;
    return screen;
}

void BuildFrontEnd()
{
    if (mainMenu != nullptr)
    {
        return;
    }
    new kxGameState();
    MakeHighScoreScreen = &NewHighScoreScreen;
    gEngine->volume.AddChild(&MenuGroup);
    SetMenuVolumeGroup(&MenuGroup);
    MenuGroup.AddChild(&WidgetSoundGroup);
    mainMenu = new kxMainMenu();
    SetResumeItemEnabled(false);
}

MLP* GetMainMenu()
{
    return mainMenu;
}

void SetResumeItemEnabled(bool enabled)
{
    if (mainMenu != nullptr)
    {
        mainMenu->SetResumeEnabled(enabled);
    }
}

void SwitchToGameDisplay()
{
    GameConfig.Save();
    MenuGroup.SetGain(0.0f);
    // The world is heard again however the game became current (a new game, a test session), not only when
    // it is resumed from the menu, which alone restored it before.
    WorldSoundGroup.SetGain(GameConfig.effectsGain);
    if (gEngine->video != nullptr)
    {
        std::vector<kxTexture*> noBackBuffers;
        gEngine->video->Open(gEngine->window.get(), kxVideoMode{800, 600}, noBackBuffers);
    }
    gEngine->timer.Reset();
}

void SwitchToMenuDisplay()
{
    WorldSoundGroup.SetGain(0.0f);
    MenuGroup.SetGain(GameConfig.effectsGain);
    if (gEngine->video != nullptr)
    {
        std::vector<kxTexture*> noBackBuffers;
        gEngine->video->Open(gEngine->window.get(), kxVideoMode{800, 600}, noBackBuffers);
    }
    gEngine->timer.Reset();
}

kxFrontEndHooks MakeFrontEndHooks()
{
    kxFrontEndHooks hooks;
    hooks.buildFrontEnd = &BuildFrontEnd;
    hooks.getMainMenu = &GetMainMenu;
    hooks.setResumeItemEnabled = &SetResumeItemEnabled;
    hooks.switchToMenuDisplay = &SwitchToMenuDisplay;
    hooks.switchToGameDisplay = &SwitchToGameDisplay;
    hooks.createLoadScreen = &CreateLoadScreen;
    hooks.showEndCredits = &ShowEndCredits;
    AddLobbyHooks(hooks);
    return hooks;
}
