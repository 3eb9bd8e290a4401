#include "game/frontend/CreditsPanel.h"

#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"
#include "game/session/GameState.h"

bool LeaveKeyPressed()
{
    return gEngine->input != nullptr && (IsConfirmKeyPressed() || gEngine->input->WasPressed(kxKey::Escape));
}

kxCreditsPanel::kxCreditsPanel() : kxMenuScreen(u"Credits", u"Credits.KXT")
{
}

void kxCreditsPanel::HandleInput()
{
    if (LeaveKeyPressed() && GetMainMenu() != nullptr)
    {
        gEngine->PushMLP(GetMainMenu(), true);
    }
}

kxDemoPanel::kxDemoPanel(const std::u16string& backgroundTexture) : kxMenuScreen(u"Demo", backgroundTexture)
{
}

void kxDemoPanel::Activate()
{
    kxMenuScreen::Activate();
    shownFor = 0.0f;
}

void kxDemoPanel::Update()
{
    kxMenuScreen::Update();
    shownFor += gEngine->frameTime;
}

void kxDemoPanel::HandleInput()
{
    // The program's main loop ends and saves the settings on its way out.
    if (shownFor > kWaitSeconds && LeaveKeyPressed())
    {
        gEngine->StopRunning();
    }
}
