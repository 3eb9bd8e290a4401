#include "engine/render/mesh/Marker.h"

#include "engine/core/Stream.h"
#include "engine/maths/StreamValues.h"

bool ReadMarker(kxStream& stream, kxMarker& marker)
{
    marker.name = stream.ReadString();
    marker.first = ReadVec3(stream);
    marker.second = ReadVec3(stream);
    return !stream.Failed();
}
