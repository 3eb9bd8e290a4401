/*
 * Builds the maths types by pulling floats off a kxStream one after another; each read moves the
 * stream on, so the order of the statements is the file layout and must stay as it is.
 */
#include "engine/maths/StreamValues.h"

Vec3 ReadVec3(kxStream& stream)
{
    Vec3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

Quaternion ReadQuaternion(kxStream& stream)
{
    Quaternion q;
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    q.w = stream.ReadFloat();
    return q;
}

Box ReadBox(kxStream& stream)
{
    Box box;
    box.centre = ReadVec3(stream);
    box.halfExtents = ReadVec3(stream);
    return box;
}

Colour ReadColour(kxStream& stream)
{
    // A braced list reads its values in order.
    return Colour{stream.ReadFloat(), stream.ReadFloat(), stream.ReadFloat(), stream.ReadFloat()};
}
