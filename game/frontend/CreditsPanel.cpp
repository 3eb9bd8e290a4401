#include "game/frontend/CreditsPanel.h"

#include <memory>

#include "engine/input/InputSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/FrontEnd.h"

namespace
{

std::unique_ptr<kxCreditsPanel> creditsPanel;

} // namespace

kxCreditsPanel* GetCreditsPanel()
{
    if (creditsPanel == nullptr)
    {
        creditsPanel = std::make_unique<kxCreditsPanel>();
    }
    return creditsPanel.get();
}

void ShowEndCredits()
{
    kxCreditsPanel* panel = GetCreditsPanel();
    panel->endOfGame = 1;
    gEngine->PushMLP(panel, true);
}

void kxCreditsPanel::HandleInput()
{
    kxInputSystem* input = gEngine->input;
    if (input == nullptr)
    {
        return;
    }
    for (int code = 0; code < 256; ++code)
    {
        if (input->WasPressed(code))
        {
            endOfGame = 0;
            gEngine->SetMLP(GetMainMenu(), true);
            return;
        }
    }
}

void kxCreditsPanel::Render()
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr)
    {
        return;
    }
    overlay->SetVirtualResolution(800, 600);
    overlay->FillRect(Rect{0.0f, 0.0f, 800.0f, 600.0f}, Colour{0.0f, 0.0f, 0.0f, 0.8f},
                      kxSpriteRenderer::AlphaShader());
    if (gEngine->font != nullptr)
    {
        overlay->DrawString(u"Velvet Run", gEngine->font.get(), Vec2{340.0f, 290.0f}, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                            kxSpriteRenderer::AlphaShader(), false);
    }
    overlay->ResetVirtualResolution();
}
