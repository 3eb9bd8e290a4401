// Stand-ins for the effect objects the game state creates that are not built yet: each is made, registered
// and answers nothing.
#include "engine/core/Log.h"
#include "game/effects/CarShadow.h"
#include "game/effects/LensFlare.h"
#include "game/effects/ViewRay.h"

namespace
{

void Note(const char* name)
{
    LogMessage(gLog, "%hs: stand-in effect, nothing is drawn", name);
}

} // namespace

kxViewRay::kxViewRay()
{
    Note("kxViewRay");
}

void kxViewRay::Set(const Vec3& rayOrigin, const Vec3& rayDirection)
{
    origin = rayOrigin;
    direction = rayDirection;
}

bool kxViewRay::Collide(bool, float)
{
    return false;
}

kxCarShadow::kxCarShadow()
{
    Note("kxCarShadow");
}

kxLensFlare::kxLensFlare()
{
    Note("kxLensFlare");
}
