#pragma once
// Nodes that wait for something outside the graph: a key trigger, armed by a trigger, fires when the player
// presses, releases or holds one of its keys; a time trigger fires when the countdown a trigger started
// runs out, and tells its elapsed or remaining time.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/input/KeyCodes.h"
#include "game/mission/core/Trigger.h"

// "m:ss" of a number of seconds (negative counts as 0).
std::u16string FormatMinutesSeconds(float seconds);

class kxKeyTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxKeyTrigger)
    KX_DECLARE_HANDLERS(kxKeyTrigger, kxTrigger, kxOn<kxUserInput, &kxKeyTrigger::OnUserInput>,
                        kxOn<kxTriggerReset, &kxKeyTrigger::OnReset>,
                        kxOn<kxTriggerMessage, &kxKeyTrigger::OnTrigger>)

public:
    enum Mode : std::int32_t
    {
        kPressed,
        kReleased,
        kHeld,
    };

    void OnUserInput();
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::uint8_t armed = 0;
    // Input codes: Space, keypad Enter, Enter.
    std::vector<std::int32_t> keys{kxKey::Space, kxKey::PadEnter, kxKey::Enter};
    std::int32_t mode = kPressed;
};

class kxTimeTrigger : public kxTrigger
{
    KX_DECLARE_TYPE(kxTimeTrigger)
    KX_DECLARE_HANDLERS(kxTimeTrigger, kxTrigger, kxOn<kxTriggerReset, &kxTimeTrigger::OnReset>,
                        kxOn<kxUpdate, &kxTimeTrigger::OnUpdate>, kxOn<kxTriggerMessage, &kxTimeTrigger::OnTrigger>,
                        kxOn<kxTriggerText, &kxTimeTrigger::OnText>)

public:
    void OnReset();
    void OnUpdate(const float* dt);
    void OnTrigger(const std::int32_t* subject);
    // Mode 0 the elapsed time, 1 the remaining time, 2 "elapsed/duration"; minutes and seconds past a
    // minute's duration.
    void OnText(kxTriggerTextPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // Seconds left on the running countdown; 0 while none runs.
    float remaining = 0.0f;
    // The editor's "Time in seconds".
    float duration = 0.0f;
};
