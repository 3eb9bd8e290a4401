#pragma once
// The car benchmarks' type: a 1,300 kg coupe-sized box on four wheels with a five-gear box, as drivable as
// the sample cars without their files.
#include "game/vehicles/cartypes/CarType.h"

inline void MakeType(kxCarType& type)
{
    type.name = u"Bench";
    type.mass = 1300.0f;
    type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 6.0f, 22.0f}};
    type.skins.resize(1);
    const float corners[4][2] = {{-8.0f, -15.0f}, {8.0f, -15.0f}, {-8.0f, 15.0f}, {8.0f, 15.0f}};
    for (int w = 0; w < 4; ++w)
    {
        type.wheelPositions[w] = Vec3{corners[w][0], 3.5f, corners[w][1]};
        type.wheelRadii[w] = 3.5f;
    }
    type.firstAxle = Vec3{0.0f, 3.5f, -15.0f};
    type.secondAxle = Vec3{0.0f, 3.5f, 15.0f};
    type.gearCount = 5;
    type.gearRatios = {-3.2f, 0.0f, 3.1f, 2.1f, 1.5f, 1.15f, 0.9f};
    type.differentialRatio = 3.9f;
    type.transmissionEfficiency = 0.75f;
    type.torque = {150, 200, 250, 280, 300, 310, 320, 320, 310, 300, 280, 250, 200, 150};
    type.torqueScale = 1.0f;
    type.rollFriction = 0.3f;
    type.aeroFriction = 0.0005f;
    type.rotationalFriction = 1.0f;
    type.brakePower = 1.0f;
    type.suspensionErp = 0.2f;
    type.suspensionCfm = 0.001f;
    type.steeringAngle = 0.6f;
    type.fuelDivisor = 1.0f;
}
