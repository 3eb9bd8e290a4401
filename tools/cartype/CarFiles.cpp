/*
 * Serialises handling values and camera modes into byte vectors that both open with the same
 * three-byte magic. No field carries a tag, so the order of the calls is the layout, and moving
 * one shifts all that follow. The version is written as given and decides which later fields are
 * present; a version above the newest one tested for gets all of them.
 */
#include "tools/cartype/CarFiles.h"

#include "engine/core/Stream.h"
#include "tools/model/GeometryWriter.h"

namespace
{

void WriteMagic(kxOutputStream& out)
{
    out.Write("KX2", 3);
}

void WriteFloatList(kxOutputStream& out, const std::vector<float>& values)
{
    out.WriteInt32(static_cast<std::int32_t>(values.size()));
    for (const float value : values)
    {
        out.WriteFloat(value);
    }
}

} // namespace

std::vector<std::uint8_t> EncodeKxc(const KxcData& data)
{
    kxMemoryOutputStream out;
    WriteMagic(out);
    out.WriteInt32(data.kind);
    out.WriteInt32(data.headerValue);
    out.WriteInt32(data.version);
    out.WriteInt32(data.displayNameText);
    // Written beside the ratio list's own count and not checked against it: the sample cars give 5
    // gears with 7 ratios.
    out.WriteInt32(data.gearCount);
    WriteFloatList(out, data.gearRatios);
    out.WriteFloat(data.differentialRatio);
    out.WriteFloat(data.transmissionEfficiency);
    WriteFloatList(out, data.torque);
    const std::int32_t v = data.version;
    if (v >= 3)
    {
        out.WriteFloat(data.torqueScale);
    }
    out.WriteFloat(data.rollFriction);
    out.WriteFloat(data.aeroFriction);
    out.WriteFloat(data.rotationalFriction);
    out.WriteFloat(data.spare);
    out.WriteFloat(data.mass);
    out.WriteInt32(data.trafficMultiplier);
    out.WriteInt32(data.parkedMultiplier);
    if (v >= 1)
    {
        out.WriteFloat(data.brakePower);
        out.WriteFloat(data.suspensionErp);
        out.WriteFloat(data.suspensionCfm);
    }
    if (v >= 2)
    {
        out.WriteFloat(data.steeringAngle);
    }
    if (v >= 4)
    {
        for (const float value : data.engineSound)
        {
            out.WriteFloat(value);
        }
    }
    if (v >= 5)
    {
        out.WriteFloat(data.collisionErp);
        out.WriteFloat(data.collisionCfm);
        out.WriteFloat(data.time0To100);
        out.WriteFloat(data.time0To160);
        out.WriteFloat(data.topSpeed);
    }
    if (v >= 6)
    {
        out.WriteFloat(data.weight);
    }
    // This version 5 field follows weight, which version 6 brought in, so it can't join the block
    // above: version 5 has topSpeed then carClass, version 6 puts weight between them.
    if (v >= 5)
    {
        out.WriteInt32(data.carClass);
    }
    if (v >= 7)
    {
        out.WriteFloat(data.fuelDivisor);
    }
    return out.Bytes();
}

std::vector<std::uint8_t> EncodeCam(const CamData& data)
{
    kxMemoryOutputStream out;
    WriteMagic(out);
    out.WriteInt32(data.version);
    WriteVec3(out, data.eyeOffset);
    WriteQuaternion(out, data.rotation);
    WriteVec3(out, data.lookAtOffset);
    out.WriteFloat(data.fovLow);
    out.WriteByte(data.targetVisible);
    out.WriteByte(data.rigid);
    // Version 2 ends with the rigid byte.
    if (data.version >= 3)
    {
        out.WriteFloat(data.fovHigh);
        out.WriteFloat(data.speed1);
        out.WriteFloat(data.speed2);
    }
    return out.Bytes();
}
