/*
 * Equips cars with items chosen by the mission. A trigger collects cars from the target nodes,
 * applies one kind of item to each through Give, then passes the trigger on. The node keeps no
 * record of the cars it served; a later question about its targets is put to the target nodes
 * again.
 */
#include "game/mission/actions/GiveItem.h"

#include "engine/core/EntityManager.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"

// For example, kind 13 is written as 13, after which the node itself works with 13 % 11 = 2, which
// is kNoWeapon.
void kxGiveItem::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(targetNodes);
    writer->WriteInt32(kind);
    writer->WriteByte(lastOnly);
    kxTrigger::Save(writer);
    // Kept as the editor has always done: what was saved stays, the node goes on with the remainder.
    kind %= kKinds;
}

void kxGiveItem::Load(kxDumpReader* reader)
{
    reader->ReadObjectList(targetNodes);
    kind = reader->ReadInt32();
    // Data older than version 17 has no such byte, so every named car is served.
    lastOnly = reader->version >= kLastOnlyVersion ? reader->ReadByte() : 0;
    kxTrigger::Load(reader);
}

void kxGiveItem::Give(kxCar& car, std::int32_t itemKind)
{
    switch (itemKind)
    {
    case kNothing:
        car.SetSpecial(nullptr);
        car.SetWeapon(nullptr);
        break;
    case kNoSpecial:
        car.SetSpecial(nullptr);
        break;
    case kNoWeapon:
        car.SetWeapon(nullptr);
        break;
    case kBoost:
        if (car.boost != nullptr)
        {
            car.boost->amount = 1.0f;
        }
        break;
    case kRock:
        // Unlike the other items the rock is switched on at once, provided the creator returned
        // one.
        if (kxCarSpecial* rock = GiveCarRock(&car, 1))
        {
            rock->SwitchOn();
        }
        break;
    case kAirStrike:
        GiveCarAirStrike(&car, 1);
        break;
    case kFlamer:
        GiveCarFlamer(&car, 1);
        break;
    case kMines:
        GiveCarMine(&car, 1);
        break;
    case kMiniGun:
        GiveCarMiniGun(&car, 1);
        break;
    case kMissile:
        GiveCarMissile(&car, 1);
        break;
    case kRocket:
        GiveCarRocket(&car, 1);
        break;
    default:
        break;
    }
}

void kxGiveItem::OnTrigger(const std::int32_t* subject)
{
    // A client gets its cars' items from the host's weapon messages.
    if (enabled == 0 || !MayFireLinks())
    {
        return;
    }
    const std::vector<std::int32_t> nodes = targetNodes.empty() ? std::vector<std::int32_t>{*subject} : targetNodes;
    for (const std::int32_t node : nodes)
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        if (lastOnly != 0 && !targets.empty())
        {
            // Keeps the last handle of this node's answer: 5, 8, 9 becomes 9. The cut is made per
            // node, so two target nodes can still equip two cars.
            targets.erase(targets.begin(), targets.end() - 1);
        }
        for (const std::int32_t handle : targets)
        {
            // Only cars carry items; any other entity a node names is passed over.
            if (auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, handle)))
            {
                Give(*car, kind);
            }
        }
    }
    // Later nodes ask the subject for its targets. With target nodes set, this node can answer
    // through GetTargets and passes its own id; without them it would have nothing to answer, so
    // the original subject goes on.
    ForwardTrigger(targetNodes.empty() ? *subject : id, false);
}

// lastOnly is not applied here: the answer is whatever the target nodes name at this moment.
void kxGiveItem::GetTargets(kxTriggerTargets* targets)
{
    for (const std::int32_t node : targetNodes)
    {
        SendGetTriggerTarget(owner, node, *targets);
    }
}
