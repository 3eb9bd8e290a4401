#include "engine/render/mesh/Marker.h"

#include "engine/core/Stream.h"

namespace
{
Vec3 ReadVec3(kxStream& stream)
{
    Vec3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}
} // namespace

bool ReadMarker(kxStream& stream, kxMarker& marker)
{
    marker.name = stream.ReadString();
    marker.first = ReadVec3(stream);
    marker.second = ReadVec3(stream);
    return !stream.Failed();
}
