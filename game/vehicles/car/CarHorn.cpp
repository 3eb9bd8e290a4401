#include "game/vehicles/car/CarHorn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"

const kxTypeName kxSpecialMessage("kxSpecialMessage");
std::vector<kxCarRock*> CarRockFreeList;

namespace
{

constexpr float kPhaseRate = 8.0f;
constexpr float kBrighten = 6.0f;
constexpr float kDim = 4.0f;

} // namespace

// ---- the base ----

bool kxCarSpecial::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                      std::int32_t sender)
{
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxSpecialMessage, kxPeerFrom::Host, 1, 1},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxCarSpecial::~kxCarSpecial()
{
    if (car != nullptr && car->special == this)
    {
        car->special = nullptr;
    }
}

void kxCarSpecial::Attach(kxCar* newCar, bool)
{
    car = newCar;
}

void kxCarSpecial::Press(bool, bool) {}

void kxCarSpecial::SwitchOn()
{
    Send(1);
}

void kxCarSpecial::SwitchOff()
{
    Send(0);
}

void kxCarSpecial::Send(std::uint8_t value)
{
    if (kxServerNode* server = CarGame != nullptr ? CarGame->ServerNode() : nullptr)
    {
        KX_RECORD_ID_NAME(kxSpecialMessage);
        server->Send(id, kxSpecialMessage.Id(), &value, 1, 0);
    }
    kxSend(this, kxSpecialMessage, value);
}

void kxCarSpecial::OnSpecialMessage(void* payload, std::int32_t size, std::int32_t)
{
    if (payload == nullptr || size < 1)
    {
        return;
    }
    if (*static_cast<const std::uint8_t*>(payload) == 1)
    {
        TurnOn();
    }
    else
    {
        TurnOff();
    }
}

void kxCarSpecial::Follow(kxAudioChannel* channel) const
{
    if (channel != nullptr && car != nullptr)
    {
        channel->SetPosition(car->GetPosition());
        channel->SetVelocity(car->GetLinearVelocity());
    }
}

// ---- the horn ----

kxCarHorn::kxCarHorn(const std::u16string& soundName)
{
    sound = CreateEffectChannel(soundName, 500.0f, 1000.0f);
}

kxCarHorn::~kxCarHorn()
{
    DestroyEffectChannel(sound);
}

void kxCarHorn::Attach(kxCar* newCar, bool sameType)
{
    kxCarSpecial::Attach(newCar, sameType);
    if (newCar == nullptr)
    {
        TurnOff();
    }
}

void kxCarHorn::Press(bool held, bool)
{
    if (held && on == 0)
    {
        SwitchOn();
    }
    else if (!held && on != 0)
    {
        SwitchOff();
    }
}

void kxCarHorn::TurnOn()
{
    if (sound != nullptr)
    {
        sound->Play(true);
    }
    on = 1;
}

void kxCarHorn::TurnOff()
{
    if (sound != nullptr)
    {
        sound->Stop();
    }
    on = 0;
}

void kxCarHorn::OnUpdate()
{
    Follow(sound);
}

// ---- the siren ----

kxCarCop::kxCarCop(const std::u16string& sirenName)
{
    sound = CreateEffectChannel(sirenName, 1000.0f, 2500.0f);
}

kxCarCop::~kxCarCop()
{
    ReleaseLights();
    DestroyEffectChannel(sound);
}

void kxCarCop::ReleaseLights()
{
    for (Light& light : lights)
    {
        if (light.group != nullptr && light.particle != nullptr)
        {
            light.group->Release(light.particle);
        }
    }
    lights.clear();
}

void kxCarCop::Attach(kxCar* newCar, bool sameType)
{
    if (newCar == nullptr)
    {
        TurnOff();
        if (sound != nullptr)
        {
            sound->Stop();
        }
        car = nullptr;
        return;
    }
    kxCarSpecial::Attach(newCar, sameType);
    ReleaseLights();
    if (newCar->carType == nullptr)
    {
        return;
    }
    for (const kxCarType::PoliceLight& record : newCar->carType->policeLights)
    {
        Light light;
        light.position = record.position;
        light.group = CarGame != nullptr ? CarGame->HaloGroup(record.colour == 0 ? kxCarGame::kCopRedHalo
                                                                                   : kxCarGame::kCopBlueHalo)
                                         : nullptr;
        if (light.group != nullptr)
        {
            light.particle = light.group->Acquire(kxParticleGroup::kAlways);
            light.particle->flags &= static_cast<std::uint8_t>(~(kxParticle::kDrawn | kxParticle::kMoves));
            light.particle->AddQuad(-record.size / 2.0f, -record.size / 2.0f, record.size, record.size);
            light.particle->UpdateRadius();
        }
        lights.push_back(light);
    }
}

void kxCarCop::Press(bool, bool pressed)
{
    if (!pressed)
    {
        return;
    }
    if (on != 0)
    {
        SwitchOff();
    }
    else
    {
        SwitchOn();
    }
}

void kxCarCop::TurnOn()
{
    const float p = RandomFloat(0.0f, 1.0f);
    if (sound != nullptr)
    {
        const float length = sound->GetLength();
        if (length > 0.0f)
        {
            sound->SetTime(p / length);
        }
        sound->Play(true);
    }
    for (std::size_t i = 0; i < lights.size(); ++i)
    {
        lights[i].phase = p + static_cast<float>(i);
    }
    on = 1;
}

void kxCarCop::TurnOff()
{
    if (sound != nullptr)
    {
        sound->Stop();
    }
    on = 0;
}

void kxCarCop::OnUpdate(const float* dt)
{
    const float step = *dt;
    for (Light& light : lights)
    {
        light.phase += kPhaseRate * step;
    }
    // A wreck's siren stops here only: every machine sees the same health.
    if (car != nullptr && car->health <= 0.0f && on != 0)
    {
        TurnOff();
    }
    brightness = on != 0 ? std::min(brightness + kBrighten * step, 1.0f) : std::max(brightness - kDim * step, 0.0f);
    Follow(sound);
    if (car == nullptr || car->visible == 0 || car->hidden != 0)
    {
        // Out of the main view the lights are not drawn where they were last.
        for (Light& light : lights)
        {
            if (light.particle != nullptr)
            {
                light.particle->flags &= static_cast<std::uint8_t>(~kxParticle::kDrawn);
            }
        }
        return;
    }
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(car->GetRotation());
    const Vec3 origin = car->GetPosition();
    for (Light& light : lights)
    {
        if (light.particle == nullptr)
        {
            continue;
        }
        light.particle->position = light.position.TransformNormal(turn) + origin;
        const float intensity =
            brightness * brightness * std::fabs(std::sin(4.0f * light.phase)) * std::fabs(std::sin(light.phase));
        light.particle->colour.a = intensity;
        if (intensity != 0.0f)
        {
            light.particle->flags |= kxParticle::kDrawn;
        }
        else
        {
            light.particle->flags &= static_cast<std::uint8_t>(~(kxParticle::kDrawn | kxParticle::kMoves));
        }
    }
}

// ---- the rock ----

kxCarRock::~kxCarRock()
{
    EraseFirstValue(CarRockFreeList, this);
}

void kxCarRock::Attach(kxCar* newCar, bool sameType)
{
    if (newCar == nullptr)
    {
        car = nullptr;
        on = 0;
        if (owner != nullptr)
        {
            owner->Remove(this);
        }
        GiveBack(CarRockFreeList, this);
        return;
    }
    kxCarSpecial::Attach(newCar, sameType);
    values[0] = values[1] = 30.0f;
    if ((!sameType || creatorFlag == 0) && gEngine != nullptr && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(u"Rock.WAV", newCar->GetPosition(), 100.0f, 250.0f,
                                    WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
}

void kxCarRock::TurnOn()
{
    values[0] = values[1] = 0.0f;
    on = 1;
}
