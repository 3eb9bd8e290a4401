#pragma once
// The pedal work of the computer drivers that chase a point: flat out on the straight, easing off and
// braking as the wanted turn outgrows full lock, and reversing for three seconds after three seconds stuck.
class kxCar;

struct kxPedals
{
    float speedLimit = 0.0f;
    float throttleFactor = 1.0f;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;

    // Sets the car's throttle, brake and gear for one step of `dt` at `speed`; `overshoot` is what
    // kxCar::SteerToward returned.
    void Apply(kxCar& car, float speed, float overshoot, float dt);
};
