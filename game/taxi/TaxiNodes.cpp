#include "game/taxi/TaxiNodes.h"

#include "game/common/ScoreScreen.h"
#include "game/mission/core/ClassFactory.h"
#include "game/taxi/TaxiHighScores.h"

void InstallTaxiClassRows()
{
    const kxClassRow rows[kTaxiRowCount] = {
        ClassRowOf<kxCreatePassenger>(), ClassRowOf<kxDropoff>(),          ClassRowOf<kxTaxiEvent>(),
        ClassRowOf<kxTaxiManager>(),     ClassRowOf<kxCreateTaxiDriver>(), ClassRowOf<kxTaxiCharacter>(),
    };
    for (int i = 0; i < kTaxiRowCount; ++i)
    {
        TaxiClassRows[i] = rows[i];
    }
    MakeScoreScreen = &MakeTaxiScoreScreen;
}
