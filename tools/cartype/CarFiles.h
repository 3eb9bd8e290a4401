#pragma once
// Writers of the car files, ".KXC" handling values of any version and ".CAM" camera modes of version 2 or 3,
// written field by field from the layouts so that tests can hold the game's readers and writers against
// them. Counts come from the data as given, so damaged files are as easy to build as sound ones.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"

struct KxcData
{
    std::int32_t version = 7;
    std::int32_t kind = 0;
    std::int32_t headerValue = 32;
    std::int32_t displayNameText = 0;
    std::int32_t gearCount = 0;
    std::vector<float> gearRatios;
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    std::vector<float> torque;
    // From version 3.
    float torqueScale = 1.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    float spare = 0.0f;
    float mass = 0.0f;
    std::int32_t trafficMultiplier = 0;
    std::int32_t parkedMultiplier = 0;
    // From version 1.
    float brakePower = 1.0f;
    float suspensionErp = 0.0f;
    float suspensionCfm = 0.0f;
    // From version 2.
    float steeringAngle = 0.66f;
    // From version 4: accel1 pitch rpm, accel2 pitch rpm, accel2 min and max rpm, accel2 min and max volume.
    float engineSound[6] = {6000.0f, 6000.0f, 3000.0f, 6000.0f, 0.0f, 1.0f};
    // From version 5.
    float collisionErp = 0.0f;
    float collisionCfm = 0.001f;
    float time0To100 = 3.2f;
    float time0To160 = 7.8f;
    float topSpeed = 322.0f;
    // From version 6.
    float weight = 0.0f;
    // From version 5.
    std::int32_t carClass = 1;
    // From version 7.
    float fuelDivisor = 10.0f;
};

// The fields the version has, in the file's order.
std::vector<std::uint8_t> EncodeKxc(const KxcData& data);

struct CamData
{
    std::int32_t version = 3;
    Vec3 eyeOffset;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 lookAtOffset;
    float fovLow = 75.0f;
    std::uint8_t targetVisible = 1;
    std::uint8_t rigid = 0;
    // From version 3.
    float fovHigh = 75.0f;
    float speed1 = 0.0f;
    float speed2 = 0.0f;
};

std::vector<std::uint8_t> EncodeCam(const CamData& data);
