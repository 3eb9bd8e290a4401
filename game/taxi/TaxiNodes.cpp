/*
 * Gives the taxi mode's two small nodes their trigger and storage behaviour, and enters the mode's
 * seven types in the class factory.
 */
#include "game/taxi/TaxiNodes.h"

#include "game/common/GameConfig.h"
#include "game/common/ScoreScreen.h"
#include "game/mission/core/ClassFactory.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiHighScores.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiMessages.h"

void kxTaxiEvent::OnTrigger(const std::int32_t* subject)
{
    if (enabled != 0)
    {
        ForwardTrigger(*subject, false);
    }
}

// The kind goes out ahead of the base's data, so a change to this order needs the same change in
// Load.
void kxTaxiEvent::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(kind);
    kxTrigger::Save(writer);
}

void kxTaxiEvent::Load(kxDumpReader* reader)
{
    LoadWithInt(*reader, kind);
}

void kxTaxiCharacter::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // The name is stored before the links fire, so whatever they trigger already finds the new
    // one; with several such nodes, the last one triggered wins.
    GameConfig.characterName = name;
    ForwardTrigger(*subject, false);
}

void kxTaxiCharacter::Save(kxDumpWriter* writer)
{
    writer->WriteString(name);
    kxTrigger::Save(writer);
}

void kxTaxiCharacter::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, name);
}

void InstallTaxiClassRows()
{
    // Position decides the row number: kxTaxiEvent, third here, lands in row 58 of 56 to 62.
    const kxClassRow rows[kTaxiRowCount] = {
        ClassRowOf<kxCreatePassenger>(), ClassRowOf<kxDropoff>(),          ClassRowOf<kxTaxiEvent>(),
        ClassRowOf<kxTaxiManager>(),     ClassRowOf<kxCreateTaxiDriver>(), ClassRowOf<kxTaxiCharacter>(),
        ClassRowOf<kxPassengerEvents>(),
    };
    for (int i = 0; i < kTaxiRowCount; ++i)
    {
        TaxiClassRows[i] = rows[i];
    }
    MakeScoreScreen = &MakeTaxiScoreScreen;
}
