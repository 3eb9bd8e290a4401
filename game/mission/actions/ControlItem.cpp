/*
 * Implements two trigger nodes that turn other nodes into entity handles and act on them. The
 * compare trigger gathers two handle sets and fires one of its two link lists by whether they
 * overlap. The control item asks each source for targets, hands the cars among them to Apply and
 * then forwards the trigger. Both do nothing while disabled, and both save their own fields before
 * the base's, in the order in which Load reads them.
 */
#include "game/mission/actions/ControlItem.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/equipment/CarWeapon.h"

// ---- compare trigger ----

const char16_t* kxCompareTrigger::OpText(std::int32_t op)
{
    return op == kNotEqual ? u"!=" : u"==";
}

std::int32_t kxCompareTrigger::ParseOp(const std::u16string& text)
{
    return text == u"!=" ? kNotEqual : kEqual;
}

void kxCompareTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(operation);
    writer->WriteObjectList(rightNodes);
    writer->WriteObjectList(leftNodes);
    writer->WriteObjectList(elseLinks);
    kxTrigger::Save(writer);
}

void kxCompareTrigger::Load(kxDumpReader* reader)
{
    operation = reader->ReadInt32();
    reader->ReadObjectList(rightNodes);
    reader->ReadObjectList(leftNodes);
    elseLinks.clear();
    // Older data holds no else links, so nothing may be read for them here; the list stays empty
    // and the base's data follows directly.
    if (reader->version >= kElseLinksVersion)
    {
        reader->ReadObjectList(elseLinks);
    }
    kxTrigger::Load(reader);
}

void kxCompareTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    kxTriggerTargets left = GatherTargets(owner, leftNodes);
    // Without a left answer the subject's targets stand in: a checkpoint answers the car passing it.
    if (left.empty())
    {
        SendGetTriggerTarget(owner, *subject, left);
    }
    const kxTriggerTargets right = GatherTargets(owner, rightNodes);
    // One shared handle is enough: left {4, 7} and right {7, 9} match. An empty side matches
    // nothing, so "==" then fires the else links and "!=" the node's own.
    const bool match = std::any_of(left.begin(), left.end(), [&](std::int32_t handle) {
        return std::find(right.begin(), right.end(), handle) != right.end();
    });
    // An operation the editor cannot make compares as "==".
    const bool holds = operation == kNotEqual ? !match : match;
    if (holds)
    {
        FireOwnLinks(false);
    }
    else
    {
        FireLinkList(elseLinks, false);
    }
}

// ---- control item ----

void kxControlItem::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(sourceNodes);
    writer->WriteInt32(item);
    writer->WriteInt32(value);
    writer->WriteObject(aimNode);
    writer->WriteByte(lastOnly);
    kxTrigger::Save(writer);
}

void kxControlItem::Load(kxDumpReader* reader)
{
    reader->ReadObjectList(sourceNodes);
    item = reader->ReadInt32();
    value = reader->ReadInt32();
    aimNode = 0;
    reader->ReadObject(aimNode);
    lastOnly = reader->version >= kLastOnlyVersion ? reader->ReadByte() : 0;
    kxTrigger::Load(reader);
}

void kxControlItem::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // With no source nodes set, the subject is the one source that is asked for targets.
    const std::vector<std::int32_t> sources = sourceNodes.empty() ? std::vector<std::int32_t>{*subject} : sourceNodes;
    for (const std::int32_t source : sources)
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, source, targets);
        // The cut is made per source: {3, 5, 8} becomes {8}, but two sources can still give two
        // cars. The empty test is needed because end() - 1 is not valid on an empty list.
        if (lastOnly != 0 && !targets.empty())
        {
            targets.erase(targets.begin(), targets.end() - 1);
        }
        for (const std::int32_t handle : targets)
        {
            // Devices belong to cars; a handle naming nothing or something else is passed over.
            if (auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, handle)))
            {
                Apply(*car);
            }
        }
    }
    // Forwarded once per trigger, after the cars have been handled, even when no car was found.
    ForwardTrigger(*subject, false);
}

void kxControlItem::Apply(kxCar& car)
{
    // The aim is set before the device is worked, so the new target is in place when the fire
    // message goes out. A car without a driver skips the aim but its device still works, and an
    // aim node without an answer leaves the driver's targets as they were.
    if (kxDriver* driver = car.GetDriver())
    {
        kxTriggerTargets aim;
        SendGetTriggerTarget(owner, aimNode, aim);
        if (!aim.empty())
        {
            driver->aimTarget = driver->lastTarget = aim.back();
        }
    }
    switch (item)
    {
    case kBoost:
        if (car.boost != nullptr)
        {
            car.boost->SetActive(value != 0);
        }
        break;
    case kWeapon:
        if (car.weapon != nullptr)
        {
            // The weapon message carries the value itself, while the boost and the horn take it as
            // on or off.
            std::int32_t fire = value;
            kxSend(car.weapon, kxCarWeaponFire, fire);
        }
        break;
    case kHorn:
        if (car.special != nullptr)
        {
            car.special->Press(value != 0, value != 0);
        }
        break;
    default:
        break;
    }
}
