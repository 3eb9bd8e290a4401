#pragma once
// A car's nitro: an amount from 0 to 1 that drains while the boost is on, a sound when it is switched on,
// and, on the local player's car, the screen's motion blur. The car makes one when it joins the scene and
// updates it in its own step; while it is on the car multiplies its drive torque by `power`.
#include <cstdint>

class kxAudioChannel;
class kxCar;

class kxCarBoost
{
public:
    explicit kxCarBoost(kxCar* owner);
    ~kxCarBoost();
    kxCarBoost(const kxCarBoost&) = delete;
    kxCarBoost& operator=(const kxCarBoost&) = delete;

    void Init(kxCar* owner);
    void Refill(float x);
    // Below an amount of 0.01 neither switching on nor off does anything.
    void SetActive(bool activate);
    void Update(float dt);

    kxCar* car = nullptr;
    // "Boost.WAV"; null without sound.
    kxAudioChannel* sound = nullptr;
    float amount = 1.0f;
    // 1 while on; what the chassis shader's "BoostFader" shows.
    float engaged = 0.0f;
    // Rests at 3 and sinks towards 1.1 while on: the torque factor, and the drain rate with it.
    float power = 3.0f;
    std::uint8_t active = 0;

private:
    bool OnLocalPlayersCar() const;
    void Stop();
};
