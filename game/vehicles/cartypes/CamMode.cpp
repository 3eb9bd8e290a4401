#include "game/vehicles/cartypes/CamMode.h"

#include <cstring>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"

namespace
{

constexpr char kMagic[3] = {'K', 'X', '2'};

Vec3 ReadVec3(kxStream& stream)
{
    Vec3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

void WriteVec3(kxOutputStream& out, const Vec3& v)
{
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

} // namespace

bool ReadCamMode(kxStream& stream, kxCamMode& mode)
{
    mode = kxCamMode();
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, kMagic, 3) != 0)
    {
        return false;
    }
    kxCamMode read;
    const std::int32_t version = stream.ReadInt32();
    read.eyeOffset = ReadVec3(stream);
    read.rotation.x = stream.ReadFloat();
    read.rotation.y = stream.ReadFloat();
    read.rotation.z = stream.ReadFloat();
    read.rotation.w = stream.ReadFloat();
    read.lookAtOffset = ReadVec3(stream);
    read.fovLow = stream.ReadFloat();
    read.targetVisible = stream.ReadByte();
    read.rigid = stream.ReadByte();
    read.fovHigh = read.fovLow;
    read.speed1 = 0.0f;
    read.speed2 = 0.0f;
    if (version >= 3)
    {
        read.fovHigh = stream.ReadFloat();
        read.speed1 = stream.ReadFloat();
        read.speed2 = stream.ReadFloat();
    }
    if (stream.Failed())
    {
        return false;
    }
    mode = read;
    return true;
}

kxCamMode ReadCamMode(const std::u16string& path, bool reportMissing)
{
    kxCamMode mode;
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    if (!stream->Exists())
    {
        if (reportMissing)
        {
            LogMessage(gLog, "%s is missing!", path.c_str());
        }
        return mode;
    }
    if (!ReadCamMode(*stream, mode))
    {
        LogWarning(gLog, "%s is not a valid camera file", path.c_str());
    }
    return mode;
}

void WriteCamMode(kxOutputStream& out, kxCamMode& mode)
{
    if (mode.mode >= 0 && mode.mode <= 3)
    {
        mode.eyeOffset.x = 0.0f;
        mode.lookAtOffset.x = 0.0f;
    }
    out.Write(kMagic, 3);
    out.WriteInt32(kCamModeVersion);
    WriteVec3(out, mode.eyeOffset);
    out.WriteFloat(mode.rotation.x);
    out.WriteFloat(mode.rotation.y);
    out.WriteFloat(mode.rotation.z);
    out.WriteFloat(mode.rotation.w);
    WriteVec3(out, mode.lookAtOffset);
    out.WriteFloat(mode.fovLow);
    out.WriteByte(mode.targetVisible);
    out.WriteByte(mode.rigid);
    out.WriteFloat(mode.fovHigh);
    out.WriteFloat(mode.speed1);
    out.WriteFloat(mode.speed2);
}

bool WriteCamMode(const std::u16string& path, kxCamMode& mode)
{
    kxOutputStream out(path);
    if (!out.IsOpen())
    {
        LogMessage(gLog, "Cannot write %s", path.c_str());
        return false;
    }
    WriteCamMode(out, mode);
    return true;
}
