#include "game/taxi/TaxiHighScores.h"

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/MissionGame.h"

namespace
{

constexpr std::int32_t kOverlayPass = 31;
constexpr float kLineStep = 30.0f;
constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

std::u16string EntryLine(const kxScoreEntry& entry)
{
    return FormatWide("%s  %s  %d  %d  %d", entry.name.c_str(), entry.text.c_str(), static_cast<int>(entry.cash),
                      static_cast<int>(entry.damageCounter), static_cast<int>(entry.fuelUsed));
}

} // namespace

void kxTaxiHighScores::BuildPage()
{
    LogMessage(gLog, "kxTaxiHighScores: stand-in page of %d entries", static_cast<int>(entries.size()));
    lines.clear();
    lines.push_back(FormatWide("%s  %d  %d", playerName.c_str(), money, winCount));
    for (const kxScoreEntry& entry : entries)
    {
        lines.push_back(EntryLine(entry) + (entry.wrecked != 0 ? u"  X" : u""));
    }
}

void kxMPTaxiHighScores::BuildPage()
{
    LogMessage(gLog, "kxMPTaxiHighScores: stand-in page of %d entries", static_cast<int>(entries.size()));
    lines.clear();
    for (const kxScoreEntry& entry : entries)
    {
        lines.push_back(EntryLine(entry));
    }
}

void kxTaxiHighScores::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    kxFont* font = MissionGame != nullptr ? MissionGame->HudFont(22) : nullptr;
    if (payload->passIndex != kOverlayPass || overlay == nullptr || font == nullptr)
    {
        return;
    }
    overlay->SetVirtualResolution(800, 600);
    float y = 150.0f;
    for (const std::u16string& line : lines)
    {
        overlay->DrawStringAnchored(line, font, Vec2{150.0f, y}, kAnchorTopLeft, kWhite,
                                    kxSpriteRenderer::AlphaShader(), true);
        y += kLineStep;
    }
    overlay->ResetVirtualResolution();
}

kxScoreScreen* MakeTaxiScoreScreen(bool multiplayer)
{
    if (multiplayer)
    {
        return new kxMPTaxiHighScores();
    }
    return new kxTaxiHighScores();
}
