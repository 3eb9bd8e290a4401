/*
 * Both panels ask LeaveKeyPressed in HandleInput, one to go to the main menu, the other to stop
 * the engine. The demo panel also depends on shownFor, which Activate sets to zero and Update
 * raises by the frame time. Its drawing and input test the same limit, so the hint appears just
 * when the keys begin to count.
 */
#include "game/frontend/CreditsPanel.h"

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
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
    // Testing before and after the addition logs the message once per activation: a step from 4.99
    // to 5.01 logs it, the next one doesn't.
    const bool waited = shownFor > kWaitSeconds;
    shownFor += gEngine->frameTime;
    if (!waited && shownFor > kWaitSeconds)
    {
        LogMessage(gLog, "kxDemoPanel: Enter or Escape now leaves");
    }
}

void kxDemoPanel::DrawContents()
{
    kxMenuScreen::DrawContents();
    kxFont* font = gEngine->font.get();
    if (shownFor <= kWaitSeconds || font == nullptr || gEngine->overlay == nullptr)
    {
        return;
    }
    const std::u16string& hint = *gEngine->language.GetText(kHintText);
    // Shifting left by half the measured width centres the line: a hint 200 wide starts at -100.
    gEngine->overlay->DrawStringAnchored(hint, font, Vec2{-0.5f * font->MeasureString(hint), -60.0f},
                                         kAnchorBottomCentre, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                                         kxSpriteRenderer::AlphaShader(), true);
}

void kxDemoPanel::HandleInput()
{
    // The program's main loop ends and saves the settings on its way out.
    if (shownFor > kWaitSeconds && LeaveKeyPressed())
    {
        gEngine->StopRunning();
    }
}
