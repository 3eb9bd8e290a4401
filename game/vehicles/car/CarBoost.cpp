#include "game/vehicles/car/CarBoost.h"

#include <algorithm>

#include "engine/audio/AudioChannel.h"
#include "game/effects/EffectSound.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"

namespace
{

float Lerp(float from, float to, float t)
{
    return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

} // namespace

kxCarBoost::kxCarBoost(kxCar* owner)
{
    sound = CreateEffectChannel(u"Boost.WAV", 500.0f, 1000.0f);
    Init(owner);
}

kxCarBoost::~kxCarBoost()
{
    DestroyEffectChannel(sound);
}

void kxCarBoost::Init(kxCar* owner)
{
    car = owner;
    active = 0;
    amount = 1.0f;
    engaged = 0.0f;
    power = 3.0f;
}

void kxCarBoost::Refill(float x)
{
    amount = std::min(amount + x, 1.0f);
}

void kxCarBoost::SetActive(bool activate)
{
    if (amount < 0.01f)
    {
        return;
    }
    if (activate)
    {
        if (active == 0 && amount > 0.0f)
        {
            if (sound != nullptr)
            {
                sound->Play(false);
            }
            active = 1;
        }
    }
    else if (active != 0)
    {
        Stop();
    }
}

void kxCarBoost::Stop()
{
    if (sound != nullptr)
    {
        sound->Stop();
    }
    active = 0;
}

bool kxCarBoost::OnLocalPlayersCar() const
{
    return CarGame != nullptr && car != nullptr && car->id != 0 && CarGame->LocalPlayerCar() == car->id;
}

void kxCarBoost::Update(float dt)
{
    const bool blur = OnLocalPlayersCar();
    if (active == 0)
    {
        if (blur)
        {
            CarGame->SetMotionBlur(Lerp(CarGame->MotionBlur(), 1.0f, 3.0f * dt));
        }
        engaged = 0.0f;
        power = Lerp(power, 3.0f, dt * 0.5f);
        return;
    }
    if (blur)
    {
        CarGame->SetMotionBlur(Lerp(CarGame->MotionBlur(), 0.2f, 2.0f * dt));
    }
    engaged = 1.0f;
    power = Lerp(power, 1.1f, dt * 0.5f);
    amount = std::max(amount - dt * power * 0.1f, 0.0f);
    if (amount <= 0.0f || (car != nullptr && car->health <= 0.0f))
    {
        Stop();
    }
    if (sound != nullptr && car != nullptr)
    {
        sound->SetPosition(car->GetPosition());
        sound->SetVelocity(car->GetLinearVelocity());
    }
}
