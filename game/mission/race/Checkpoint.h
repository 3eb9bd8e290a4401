#pragma once
// kxCheckpoint: a gate in the world that cars must drive through. Triggered, it becomes active for the
// cars its subject names: it registers itself with each (kxAddCheckpoint, granting them time) and shows
// its model and mini-map mark to the local player. Each update the host tests the active cars against a
// sphere round it; a car inside passes: the checkpoint lets go of it (kxDelCheckpoint), chimes for the
// local player and fires its alternate links (to switch off the checkpoints of a competing way) and then
// its own links, naming the car as its target. The peers follow the host's kxTriggerAddCheckpoint and
// kxTriggerDelCheckpoint; only the host tests the sphere.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/race/RaceMessages.h"

class kxMeshInstance;
class kxTexture;

class kxCheckpoint : public kxTrigger
{
    KX_DECLARE_TYPE(kxCheckpoint)
    KX_DECLARE_HANDLERS(kxCheckpoint, kxTrigger, kxOn<kxGetTriggerTarget, &kxCheckpoint::GetTargets>,
                        kxOn<kxOrientation, &kxCheckpoint::GetPlacement>,
                        kxOn<kxTriggerAlternateMessage, &kxCheckpoint::OnAlternateTrigger>,
                        kxOn<kxTriggerMessage, &kxCheckpoint::OnTrigger>,
                        kxOn<kxUpdate, &kxCheckpoint::OnUpdate>, kxOn<kxRender, &kxCheckpoint::OnRender>,
                        kxOn<kxTriggerRender, &kxCheckpoint::DrawPreview>,
                        kxOn<kxTriggerAddCheckpoint, &kxCheckpoint::OnAddCheckpoint>,
                        kxOn<kxTriggerDelCheckpoint, &kxCheckpoint::OnDelCheckpoint>)

public:
    // The data version from which the time and the alternate links are stored.
    static constexpr std::int32_t kTimeVersion = 23;

    // Besides the relayed triggers, only the host's reports reach a client's checkpoint; a report from a
    // client is logged and dropped, since only the host decides who passed.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxCheckpoint() = default;
    ~kxCheckpoint() override;

    void GetTargets(kxTriggerTargets* targets);
    void GetPlacement(kxOrientationPayload* payload);
    void OnTrigger(const std::int32_t* subject);
    void OnAlternateTrigger(const std::int32_t* subject);
    void OnAddCheckpoint(const std::int32_t* car);
    void OnDelCheckpoint(const std::int32_t* car);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    void DrawPreview(const kxTriggerRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // Makes the model and fetches the mark, once; nothing without a video device.
    void MakeVisuals();

    kxMeshInstance* model = nullptr;
    kxTexture* hudTexture = nullptr;
    // A car passes within this of the position: twice the model's half-size diagonal, set with the model.
    float passRadius = 0.0f;
    // The same car may stand more than once.
    std::vector<std::int32_t> activeCars;
    // 1 when passed, then down by a third per second.
    float flashTime = 0.0f;
    // The next pass of the local car chimes; the race manager clears it to silence one pass.
    std::uint8_t chimeArmed = 1;
    // The car being reported to the links; 0 otherwise.
    std::int32_t passingCar = 0;
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::u16string modelName = u"Checkpoint.KXM";
    std::u16string soundName = u"Checkpoint.WAV";
    std::u16string hudName = u"Checkpoint.KXT";
    std::uint8_t alwaysVisible = 0;
    // Seconds granted to a car when the checkpoint becomes active for it.
    float timeBonus = 20.0f;
    std::uint8_t hidden = 0;
    std::uint8_t silent = 0;
    std::vector<std::int32_t> alternateLinks;

private:
    void Activate(std::int32_t car);
    // After a pass: the flash and the sound for the local car while armed, else re-armed.
    void Chime(std::int32_t car);
    // The host tells every peer, addressed to this node.
    void TellPeers(const kxTypeName& message, std::int32_t car) const;
};

// Alpha of an announcement whose timer runs from 1 down to 0: rising over the first tenth, full, then
// falling over the last three quarters.
float AnnouncementAlpha(float t);
// Language text of the key.
std::u16string RaceText(std::int32_t key);
// A language text that takes one number, formatted as its one conversion asks; a text with another
// conversion, or more than one, is logged and shown as it stands.
std::u16string WithNumber(std::int32_t key, double value);
// Plays a sound at the effects group's gain.
void PlayRaceSound(const std::u16string& name);
// The local player's car; 0 for none.
std::int32_t LocalRaceCar();
// A client of a network game: a machine that takes part but does not host.
bool IsRaceClient();
