#include "game/vehicles/drivers/Pursuit.h"

#include <algorithm>

#include "game/vehicles/car/Car.h"

namespace
{

// 100 km/h: above it the car eases off into turns it cannot make.
constexpr float kCornerSpeed = 27.777777f;
constexpr float kStuckSpeed = 10.0f;
constexpr float kStuckSeconds = 3.0f;
constexpr float kReverseSeconds = 3.0f;

float PursuitClamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

void kxPursuitPedals::Drive(kxCar& car, float speed, float overshoot, float dt)
{
    if (reverseTime > 0.0f)
    {
        car.throttle = throttleFactor;
        car.brake = 0.0f;
        car.gear = -1;
        reverseTime -= dt;
        return;
    }
    const float v = overshoot * 6.0f;
    if (speed < speedLimit)
    {
        if (speed > kCornerSpeed)
        {
            car.throttle = PursuitClamp01(1.0f - v) * throttleFactor;
            car.brake = PursuitClamp01(v - 1.0f);
        }
        else
        {
            car.throttle = throttleFactor;
            car.brake = 0.0f;
        }
        if (speed < kStuckSpeed)
        {
            stuckTime += dt;
            if (stuckTime > kStuckSeconds)
            {
                // Counted afresh once the car has backed out, or it would back out for good.
                reverseTime = kReverseSeconds;
                stuckTime = 0.0f;
            }
        }
        else
        {
            stuckTime = 0.0f;
        }
    }
    else
    {
        car.throttle = 0.0f;
        car.brake = PursuitClamp01(v - 1.0f);
    }
    car.gear = car.ChooseGear(0.0f);
}
