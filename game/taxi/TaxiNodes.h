#pragma once
// The taxi mode's small nodes and its place in the class factory. kxTaxiEvent lets a mission react to one
// kind of passenger event: linked from a create-passenger node, it is handed to every passenger that node
// makes and triggered by the passenger when an event of its kind happens; it then fires its links with the
// passenger as the subject. kxTaxiCharacter names the player's taxi character in the career when triggered.
#include <cstdint>
#include <string>

#include "game/mission/core/Trigger.h"

class kxTaxiEvent : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiEvent)
    KX_DECLARE_HANDLERS(kxTaxiEvent, kxTrigger, kxOn<kxTriggerMessage, &kxTaxiEvent::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxTaxiEvent::Load>, kxOn<kxSerializeSave, &kxTaxiEvent::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The passenger event kind, 0 to 11; only the create-passenger node reads it.
    std::int32_t kind = 0;
};

class kxTaxiCharacter : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiCharacter)
    KX_DECLARE_HANDLERS(kxTaxiCharacter, kxTrigger, kxOn<kxTriggerMessage, &kxTaxiCharacter::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxTaxiCharacter::Load>,
                        kxOn<kxSerializeSave, &kxTaxiCharacter::Save>)

public:
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::u16string name;
};

// Fills the class factory's taxi rows (56 to 62) and installs the score screens' maker; called at start-up,
// before the first script loads.
void InstallTaxiClassRows();
