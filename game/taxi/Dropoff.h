#pragma once
// kxDropoff: a passenger's destination. It keeps the passengers bound for it (they tell it when they come
// and go), hands each its delivery links (the node's own links) and failure links, passes fares on to the
// delivering car times its fare scale, and gives the taxi HUD its name. Invisible until first triggered;
// from then on its model stands on the street and its icon on the mini-map whenever a passenger bound for
// it asks to be shown (it is carried, and the local car carries it or nobody). Triggering never fires its
// links.
//
// Stored after the class: position, orientation, name (a language id), model name, fare scale, the failure
// links, then the node base.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"
#include "game/taxi/TaxiMessages.h"

class kxMeshInstance;
class kxTexture;

class kxDropoff : public kxTrigger
{
    KX_DECLARE_TYPE(kxDropoff)
    KX_DECLARE_HANDLERS(kxDropoff, kxTrigger, kxOn<kxGetName, &kxDropoff::OnGetName>,
                        kxOn<kxGiveCash, &kxDropoff::OnGiveCash>, kxOn<kxAddPassenger, &kxDropoff::OnAddPassenger>,
                        kxOn<kxDelPassenger, &kxDropoff::OnDelPassenger>,
                        kxOn<kxOrientation, &kxDropoff::OnOrientation>,
                        kxOn<kxGetTriggerTarget, &kxDropoff::GetTargets>,
                        kxOn<kxTriggerMessage, &kxDropoff::OnTrigger>, kxOn<kxUpdate, &kxDropoff::OnUpdate>,
                        kxOn<kxVisTest, &kxDropoff::OnVisTest>, kxOn<kxRender, &kxDropoff::OnRender>,
                        kxOn<kxTriggerRender, &kxDropoff::OnTriggerRender>,
                        kxOn<kxSerializeLoad, &kxDropoff::Load>, kxOn<kxSerializeSave, &kxDropoff::Save>)

public:
    kxDropoff();
    ~kxDropoff() override;

    void OnGetName(kxGetNamePayload* payload);
    void OnGiveCash(const kxGiveCashPayload* payload);
    void OnAddPassenger(kxAddPassengerPayload* payload);
    void OnDelPassenger(const kxDelPassengerPayload* payload);
    void OnOrientation(kxOrientationPayload* payload);
    void GetTargets(kxTriggerTargets* targets);
    void OnTrigger(const std::int32_t* subject);
    void OnUpdate() {}
    void OnVisTest(kxVisTestPayload* payload);
    void OnRender(const kxRenderPayload* payload);
    void OnTriggerRender(const kxTriggerRenderPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The model from the mesh name, once; nothing without a video device or for a name outside the folder.
    void LoadModel();

    std::unique_ptr<kxMeshInstance> model;
    kxTexture* hudTexture = nullptr;
    // A passenger that came twice is held twice.
    std::vector<std::int32_t> passengers;
    bool visible = false;
    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
    std::int32_t nameId = -1;
    std::u16string meshName = u"Models\\Droppoint.KXM";
    std::u16string hudName = u"HUD_Droppoint.KXT";
    float fareScale = 1.0f;
    std::vector<std::int32_t> failureLinks;
};
