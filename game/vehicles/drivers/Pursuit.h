#pragma once
// The pedal law of the computer drivers that chase a point: flat out below the speed limit, easing off and
// braking as the wanted turn exceeds full lock at speed, and backing out for a while when stuck.
#include <cstdint>

class kxCar;

struct kxPursuitPedals
{
    float speedLimit = 694.4444f; // 250 km/h
    float throttleFactor = 1.0f;
    // Seconds spent below the stuck speed; seconds of reversing left.
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;

    // Sets the car's throttle, brake and gear for this step from its speed and the overshoot that
    // kxCar::SteerToward returned.
    void Drive(kxCar& car, float speed, float overshoot, float dt);
};
