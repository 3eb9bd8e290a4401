#pragma once
// The tests' driver: writes its car's pedals, wheel and handbrake each world step and lets the car's
// gearbox choose the gear, as the computer drivers do.
#include "engine/core/EngineMessages.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/drivers/Driver.h"

class TestDriver : public kxDriver
{
    KX_DECLARE_TYPE(TestDriver)
    KX_DECLARE_HANDLERS(TestDriver, kxDriver, kxOn<kxUpdate, &TestDriver::OnUpdate>)

public:
    void OnUpdate(const float*)
    {
        kxCar* car = GetCar();
        if (car == nullptr)
        {
            return;
        }
        const bool fast = cruise > 0.0f && car->GetLinearVelocity().Length() > cruise;
        car->throttle = fast ? 0.0f : throttle;
        car->brake = brake;
        car->steer = steer;
        car->handbrake = handbrake;
        car->gear = car->ChooseGear(hysteresis);
    }

    float throttle = 0.0f;
    float brake = 0.0f;
    float steer = 0.0f;
    float handbrake = 0.0f;
    // Above this speed the driver lifts off; 0 for never.
    float cruise = 0.0f;
    float hysteresis = 0.1f;
};
