#include "game/frontend/LobbyScreens.h"

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/ProgramEntry.h"

namespace
{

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

void AddLobbyHooks(kxFrontEndHooks& hooks)
{
    hooks.openSetupScreen = &OpenSetupScreen;
    hooks.showMPScreen = &ShowMPScreen;
    hooks.showSelectMenu = &ShowSelectMenu;
}
