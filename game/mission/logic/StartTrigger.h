#pragma once
// kxStartTrigger: the root of a mission script. Triggered when the mission starts, it passes the trigger on
// to the mission's first nodes, and can hold the start back behind its screen images, darkened, until the
// player presses a key. It also carries the mission's metadata, which the front end reads from a preview
// load (the start trigger then stops before its links): name and description texts, whether it may be
// started, the multiplayer teams and their cars, and the values of the rush mode.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "game/mission/core/Trigger.h"

// A team that may take part in a multiplayer mission, with the car types it may choose.
struct kxStartTeam
{
    // 0 red, 1 blue, 2 green, 3 gold.
    std::int32_t team = 0;
    // A text identifier.
    std::int32_t name = 0;
    std::vector<std::u16string> cars;
};

struct kxForcedCar
{
    std::u16string carType;
    // From 0; the editor shows it plus 1.
    std::int32_t colour = 0;
};

class kxStartTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxStartTrigger)
    KX_DECLARE_HANDLERS(kxStartTrigger, kxTrigger, kxOn<kxTriggerMessage, &kxStartTrigger::OnTrigger>,
                        kxOn<kxRender, &kxStartTrigger::OnRender>)

public:
    // The AI mode's values as the editor names them.
    enum AIMode : std::int32_t
    {
        kEqualType,
        kEqualColour,
        kEqualClass,
        kHigherClass,
        kLowerClass,
    };
    static constexpr int kForcedCarCount = 4;
    // The start screen is drawn over the world in this pass.
    static constexpr std::int32_t kStartScreenPass = 29;

    // Tests neither the enabled flag nor the network role, and is not relayed.
    void OnTrigger(const std::int32_t* subject);
    // Black over the screen, at half the start screen's darkening.
    void OnRender(const kxRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    // Own fields by data version; the links only in a full load.
    void Load(kxDumpReader* reader) override;

    std::uint8_t pauseOnStart = 0;
    std::uint8_t allowStart = 0;
    // Text identifiers of the language table.
    std::int32_t name = 0;
    std::int32_t description = 0;
    std::u16string internalName;
    std::u16string imageName;
    std::uint8_t multiplay = 0;
    std::vector<kxStartTeam> teams;
    std::int32_t respect = 0;
    std::int32_t money = 0;
    std::int32_t contacts = 0;
    std::int32_t aiMode = kEqualClass;
    std::uint8_t playOnce = 1;
    kxForcedCar forcedCars[kForcedCarCount];
};
