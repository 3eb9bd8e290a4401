#pragma once
// The editors of the nodes that create things when a mission runs: a car of a chosen type at a placed
// position, an AI driver for the cars of its subjects, a camera shot blended from a start to an end
// placement, and a sound. Their dialogs show the runtime fields converted: a car's colour number plus one,
// its velocity as the forward speed alone, the camera's fields of view in degrees.
#include <cstdint>
#include <string>

#include "editor/graph/EditBinding.h"
#include "game/common/GameMessages.h"
#include "game/mission/actions/CreateCamera.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/actions/SoundNodes.h"
#include "platform/mfc/Dialog.h"

class kxEditCreateCarTrigger final : public kxEditPlacedBinding<kxCreateCar, &kxEditCreateCarTriggerTypeName>
{
    using Placed = kxEditPlacedBinding<kxCreateCar, &kxEditCreateCarTriggerTypeName>;
    KX_DECLARE_HANDLERS(kxEditCreateCarTrigger, Placed, kxOn<kxOrientation, &kxEditCreateCarTrigger::GetPlacement>)

public:
    kxEditCreateCarTrigger();
    // "Type: %s" of the car type; blue.
    void Describe() override;
    bool EditSettings(CWnd* parent) override;
    // Answers where the car will stand.
    void GetPlacement(kxOrientationPayload* placement);
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditCreateAIDriverTrigger final : public kxEditBinding<kxCreateAIDriver, &kxEditCreateAIDriverTriggerTypeName>
{
public:
    kxEditCreateAIDriverTrigger();
    // Random spawn, random respawn, follow path; blue.
    void Describe() override;
    // Every kind is offered; an Alternate link is not stored.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
};

class kxEditCreateCameraTrigger final : public kxEditPlacedBinding<kxCreateCamera, &kxEditCreateCameraTriggerTypeName>
{
public:
    kxEditCreateCameraTrigger();
    // "Mode: %d" and two empty lines; blue.
    void Describe() override;
    // Every kind is offered but Subject while a subject is set; Target and Alternate links are not stored.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
    // A placement with the flag clear is the start of the shot, with the flag set its end; the camera keeps
    // the conjugate of the sent rotation.
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

class kxEditCreateSound final : public kxEditPlacedBinding<kxCreateSound, &kxEditCreateSoundTypeName>
{
public:
    kxEditCreateSound();
    // The sound name, "Spatial = %s", "Looped = %s"; blue.
    void Describe() override;
    // Normal, and Subject while no subject is set.
    bool HasLinks(kxLinkKind kind) const override;
    bool EditSettings(CWnd* parent) override;
    // The placed position becomes the sound's position (an offset from the subject when one is set).
    void SetPlacement(const kxTriggerSendOrientationPayload& placement) override;
};

// Dialog 210 "Create Car".
class CCreateCarDialog final : public CDialog
{
public:
    CCreateCarDialog();
    // Lists the car types of "Vehicles\*.KXC", then shows the members, selecting the node's type.
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateCarTrigger& node);
    // The velocity becomes (0, 0, the speed shown).
    void Write(kxEditCreateCarTrigger& node) const;

    std::u16string type;
    float velocity = 0.0f;
    float health = 0.0f;
    float maxHealth = 0.0f;
    int horn = 0;
    int lights = 0;
    std::u16string driver;
    float priority = 0.0f;
    // The stored colour plus 1.
    std::int32_t colour = 0;
    int allowSpot = 0;
    float boost = 0.0f;
};

// Dialog 208 "Create AI Driver".
class CCreateAIDriverDialog final : public CDialog
{
public:
    CCreateAIDriverDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateAIDriverTrigger& node);
    void Write(kxEditCreateAIDriverTrigger& node) const;

    int followPath = 0;
    std::u16string firstPathNode;
    std::int32_t weaponLevel = 0;
    int spawnNearTarget = 0;
    int respawnNearTarget = 0;
    int spawnRockets = 0;
    int horn = 0;
    int lights = 0;
    int nonAggressive = 0;
    float maxVelocity = 0.0f;
    float maxAcceleration = 0.0f;
    int allowWeaponControl = 0;
    int allowBoostControl = 0;
    int crushTraffic = 0;
    std::u16string driver;
    float priority = 0.0f;
};

// Dialog 209 "Create Camera": the mode, fields of view in degrees, blurs, the four blend times and the eight
// blend switches (the first column eases in, the second eases out).
class CCreateCameraDialog final : public CDialog
{
public:
    CCreateCameraDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateCameraTrigger& node);
    void Write(kxEditCreateCameraTrigger& node) const;

    std::int32_t mode = 0;
    float startFov = 0.0f;
    float endFov = 0.0f;
    float startBlur = 0.0f;
    float endBlur = 0.0f;
    float positionBlend = 0.0f;
    float rotationBlend = 0.0f;
    float fovBlend = 0.0f;
    float blurBlend = 0.0f;
    // Position, rotation, field of view, blur: eased in, then eased out.
    int blendSwitches[8] = {};
};

// Dialog 217 "Create Sound".
class CCreateSoundDialog final : public CDialog
{
public:
    CCreateSoundDialog();
    void DoDataExchange(CDataExchange* exchange) override;
    void Read(const kxEditCreateSound& node);
    void Write(kxEditCreateSound& node) const;

    std::u16string sound;
    int spatial = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int looped = 0;
    int specialVolume = 0;
};
