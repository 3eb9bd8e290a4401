/*
 * Reads and writes camera records as a short binary stream: magic, version, then the fields in a
 * fixed order. The path overloads open the file and log problems, and the stream overloads do the
 * actual transfer. The mode number is not stored, so a caller that needs it sets it again after
 * reading.
 */
#include "game/vehicles/cartypes/CamMode.h"

#include <cstring>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/StreamValues.h"

namespace
{

constexpr char kMagic[3] = {'K', 'X', '2'};

} // namespace

bool ReadCamMode(kxStream& stream, kxCamMode& mode)
{
    mode = kxCamMode();
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, kMagic, 3) != 0)
    {
        return false;
    }
    // Fields go into a local record first, so a stream that ends halfway cannot leave `mode` half
    // filled.
    kxCamMode read;
    const std::int32_t version = stream.ReadInt32();
    read.eyeOffset = ReadVec3(stream);
    read.rotation = ReadQuaternion(stream);
    read.lookAtOffset = ReadVec3(stream);
    read.fovLow = stream.ReadFloat();
    read.targetVisible = stream.ReadByte();
    read.rigid = stream.ReadByte();
    // Older files carry one field of view; using it for both ends leaves nothing to blend between.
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
    // No reset is needed on failure: the stream overload has already put `mode` back to the
    // default.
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
    // The order must match ReadCamMode field for field, as nothing in the file names the values. A
    // new field belongs at the end, with a higher version and a version test in the reader.
    out.Write(kMagic, 3);
    out.WriteInt32(kCamModeVersion);
    const Vec3& eye = mode.eyeOffset;
    const Quaternion& turn = mode.rotation;
    const Vec3& look = mode.lookAtOffset;
    for (const float value :
         {eye.x, eye.y, eye.z, turn.x, turn.y, turn.z, turn.w, look.x, look.y, look.z, mode.fovLow})
    {
        out.WriteFloat(value);
    }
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
