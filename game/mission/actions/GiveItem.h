#pragma once
// The node that equips cars: it gives the cars its target nodes name (or its subject's) a weapon or the
// rock, takes their special or weapon away, or fills their boost. Items come from the car item creators,
// which reuse released items. Linked nodes asking it for targets get its target nodes' answers.
#include <cstdint>
#include <vector>

#include "game/mission/core/Trigger.h"

class kxCar;

class kxGiveItem : public kxTrigger
{
    KX_DECLARE_TYPE(kxGiveItem)
    KX_DECLARE_HANDLERS(kxGiveItem, kxTrigger, kxOn<kxTriggerMessage, &kxGiveItem::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxGiveItem::GetTargets>,
                        kxOn<kxSerializeLoad, &kxGiveItem::Load>, kxOn<kxSerializeSave, &kxGiveItem::Save>)

public:
    // The editor's names of the kinds.
    enum Kind : std::int32_t
    {
        kNothing = 0,
        kNoSpecial = 1,
        kNoWeapon = 2,
        kBoost = 3,
        kRock = 4,
        kAirStrike = 5,
        kFlamer = 6,
        kMines = 7,
        kMiniGun = 8,
        kMissile = 9,
        kRocket = 10,
    };
    static constexpr std::int32_t kKinds = 11;
    static constexpr std::int32_t kLastOnlyVersion = 17;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);

    // What the kind does to one car; kinds outside the table do nothing.
    static void Give(kxCar& car, std::int32_t kind);

    std::vector<std::int32_t> targetNodes;
    std::int32_t kind = kNothing;
    std::uint8_t lastOnly = 0;
};
