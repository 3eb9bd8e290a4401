#include "game/frontend/LobbyScreens.h"

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/ProgramEntry.h"

namespace
{

bool quickGame = false;

void MainMenuInstead(const char* what)
{
    LogMessage(gLog, "%hs: stand-in, the main menu shows instead", what);
    if (gEngine != nullptr && GetMainMenu() != nullptr)
    {
        gEngine->SetMLP(GetMainMenu(), true);
    }
}

} // namespace

void OpenSetupScreen(bool host)
{
    MainMenuInstead(host ? "kxSelectMenuState (host)" : "kxSelectMenuState (client)");
}

void ShowMPScreen()
{
    MainMenuInstead("kxMPScreen");
}

void SetCareerItemEnabled(bool enabled)
{
    if (auto* menu = static_cast<kxMainMenu*>(GetMainMenu()))
    {
        menu->items[kxMainMenu::kSelectMenuItem]->SetEnabled(enabled);
    }
}

bool CareerItemEnabled()
{
    const auto* menu = static_cast<kxMainMenu*>(GetMainMenu());
    return menu != nullptr && menu->items[kxMainMenu::kSelectMenuItem]->Enabled();
}

bool QuickGame()
{
    return quickGame;
}

void SetQuickGame(bool quick)
{
    quickGame = quick;
}

void AddLobbyHooks(kxFrontEndHooks& hooks)
{
    hooks.openSetupScreen = &OpenSetupScreen;
    hooks.showMPScreen = &ShowMPScreen;
    hooks.showSelectMenu = &ShowSelectMenu;
    hooks.setCareerItemEnabled = &SetCareerItemEnabled;
    hooks.quickGame = &QuickGame;
}
