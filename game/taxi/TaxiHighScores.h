#pragma once
// The taxi mode's two score screens, as stand-ins: they keep the entries and the player's figures the rush
// end node fills and, while in the scene, draw one line per entry over the game. The pages of the taxi
// mode replace them. Their finished flag stays clear: the player's key ends the display.
#include "engine/core/EngineMessages.h"
#include "game/common/ScoreScreen.h"

class kxTaxiHighScores : public kxScoreScreen
{
    KX_DECLARE_TYPE(kxTaxiHighScores)
    KX_DECLARE_HANDLERS(kxTaxiHighScores, kxEntity, kxOn<kxRender, &kxTaxiHighScores::OnRender>)

public:
    void BuildPage() override;
    void OnRender(const kxRenderPayload* payload);

protected:
    // The lines drawn, made by BuildPage.
    std::vector<std::u16string> lines;
};

// The same without wrecked flag, player name, money and win count.
class kxMPTaxiHighScores : public kxTaxiHighScores
{
    KX_DECLARE_TYPE(kxMPTaxiHighScores)

public:
    void BuildPage() override;
};

// The maker the rush end node uses.
kxScoreScreen* MakeTaxiScoreScreen(bool multiplayer);
