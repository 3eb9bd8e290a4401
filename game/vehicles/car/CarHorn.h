#pragma once
// A car's special devices: the horn device the car makes for itself when it joins the scene, a horn that
// sounds while its button is held or, on a car type with police lights, a siren with flashing red and blue
// halos that each press toggles. Switching a device goes through kxSpecialMessage, which the host also sends
// to every peer, so that all machines follow.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxAudioChannel;
class kxCar;
class kxParticle;
class kxParticleGroupImpl;

// One byte: 1 switches the device on, anything else off.
extern const kxTypeName kxSpecialMessage;

class kxCarSpecial : public kxEntity
{
    KX_DECLARE_TYPE(kxCarSpecial)
    KX_DECLARE_HANDLERS(kxCarSpecial, kxEntity,
                        kxOn<kxSpecialMessage, &kxCarSpecial::OnSpecialMessage>)

public:
    // Only the host switches a device from afar; whatever a peer sends a device is logged and dropped.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The car forgets a device that goes before it.
    ~kxCarSpecial() override;

    // A null car detaches the device. `sameType`: the car had a device of this class before.
    virtual void Attach(kxCar* newCar, bool sameType);
    // The car's special buttons: `held` while down, `pressed` in the step it went down.
    virtual void Press(bool held, bool pressed);
    // On every machine of the game: the host tells the peers, then the device itself.
    void SwitchOn();
    void SwitchOff();
    void OnSpecialMessage(void* payload, std::int32_t size, std::int32_t sender);

    // Not owned; null while unattached.
    kxCar* car = nullptr;
    std::uint8_t on = 0;
    // Set by the item creators.
    std::uint8_t creatorFlag = 0;

protected:
    virtual void TurnOn() {}
    virtual void TurnOff() {}

    void Send(std::uint8_t value);
    // The sound sits at the car and moves with it.
    void Follow(kxAudioChannel* channel) const;
};

class kxCarHorn : public kxCarSpecial
{
    KX_DECLARE_TYPE(kxCarHorn)
    KX_DECLARE_HANDLERS(kxCarHorn, kxCarSpecial, kxOn<kxUpdate, &kxCarHorn::OnUpdate>)

public:
    // "Vehicles\<type>\Horn.wav".
    explicit kxCarHorn(const std::u16string& soundName);
    ~kxCarHorn() override;

    void Attach(kxCar* newCar, bool sameType) override;
    void Press(bool held, bool pressed) override;
    void OnUpdate();

    kxAudioChannel* sound = nullptr;

protected:
    void TurnOn() override;
    void TurnOff() override;
};

class kxCarCop : public kxCarSpecial
{
    KX_DECLARE_TYPE(kxCarCop)
    KX_DECLARE_HANDLERS(kxCarCop, kxCarSpecial, kxOn<kxUpdate, &kxCarCop::OnUpdate>)

public:
    struct Light
    {
        kxParticle* particle = nullptr;
        kxParticleGroupImpl* group = nullptr;
        // Car-local.
        Vec3 position;
        float phase = 0.0f;
    };

    explicit kxCarCop(const std::u16string& sirenName);
    ~kxCarCop() override;

    void Attach(kxCar* newCar, bool sameType) override;
    void Press(bool held, bool pressed) override;
    void OnUpdate(const float* dt);

    kxAudioChannel* sound = nullptr;
    std::vector<Light> lights;
    // 0 to 1: rises in a sixth of a second when on, falls in a quarter when off.
    float brightness = 0.0f;

protected:
    void TurnOn() override;
    void TurnOff() override;

private:
    void ReleaseLights();
};

// The special item mission nodes and pickups give: a rock that sounds once when it is mounted and has no
// further effect. Taken off its car it leaves the registry and goes back to its free list.
class kxCarRock : public kxCarSpecial
{
    KX_DECLARE_TYPE(kxCarRock)

public:
    kxCarRock() = default;
    ~kxCarRock() override;

    void Attach(kxCar* newCar, bool sameType) override;

    // Set when mounted, cleared when switched on.
    float values[2] = {};

protected:
    void TurnOn() override;
};

extern std::vector<kxCarRock*> CarRockFreeList;
