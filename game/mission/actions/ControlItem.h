#pragma once
// Two nodes that work on other nodes' targets. The compare trigger gathers a left and a right set of entity
// handles and fires its own links or its else links by whether they share one ("==") or not ("!="). The
// control item operates a device of each car its sources name: the boost, the weapon or the horn, and can
// point the car's driver at the target of an aim node.
#include <cstdint>
#include <string>
#include <vector>

#include "game/mission/core/Trigger.h"

class kxCar;

class kxCompareTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxCompareTrigger)
    KX_DECLARE_HANDLERS(kxCompareTrigger, kxTrigger, kxOn<kxTriggerReset, &kxCompareTrigger::OnReset>,
                        kxOn<kxTriggerMessage, &kxCompareTrigger::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxCompareTrigger::Load>,
                        kxOn<kxSerializeSave, &kxCompareTrigger::Save>)

public:
    static constexpr std::int32_t kEqual = 0;
    static constexpr std::int32_t kNotEqual = 1;
    static constexpr std::int32_t kElseLinksVersion = 6;

    // "!=" for 1, "==" for anything else; and back, any other text giving "==".
    static const char16_t* OpText(std::int32_t operation);
    static std::int32_t ParseOp(const std::u16string& text);

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnReset() {}
    void OnTrigger(const std::int32_t* subject);

    std::vector<std::int32_t> leftNodes;
    std::vector<std::int32_t> rightNodes;
    std::vector<std::int32_t> elseLinks;
    std::int32_t operation = kEqual;
};

class kxControlItem : public kxTrigger
{
    KX_DECLARE_TYPE(kxControlItem)
    KX_DECLARE_HANDLERS(kxControlItem, kxTrigger, kxOn<kxTriggerMessage, &kxControlItem::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxControlItem::Load>, kxOn<kxSerializeSave, &kxControlItem::Save>)

public:
    // The editor's devices.
    enum Item : std::int32_t
    {
        kBoost = 0,
        kSpecial = 1,
        kWeapon = 2,
        kHorn = 3,
    };
    static constexpr std::int32_t kLastOnlyVersion = 17;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    // The aim, then the device, on one car.
    void Apply(kxCar& car);

    std::vector<std::int32_t> sourceNodes;
    std::int32_t item = kWeapon;
    // 0 "Stop", 1 "Start".
    std::int32_t value = 1;
    std::int32_t aimNode = 0;
    std::uint8_t lastOnly = 0;
};
