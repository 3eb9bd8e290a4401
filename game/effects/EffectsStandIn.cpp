// Stand-ins for the effect objects the game state creates: each is made, registered and answers nothing.
#include <string>

#include "engine/core/Log.h"
#include "game/effects/CarShadow.h"
#include "game/effects/DecalRenderer.h"
#include "game/effects/ExplosionMaker.h"
#include "game/effects/LensFlare.h"
#include "game/effects/ParticleGroup.h"
#include "game/effects/ParticleMakers.h"
#include "game/effects/Sparks.h"
#include "game/effects/ViewRay.h"

namespace
{

void Note(const char* name)
{
    LogMessage(gLog, "%hs: stand-in effect, nothing is drawn", name);
}

} // namespace

kxDecalRenderer::kxDecalRenderer()
{
    LogMessage(gLog, "kxDecalRenderer: minimal renderer, decals are kept but not drawn");
}

FireMaker::FireMaker()
{
    Note("FireMaker");
}

SmokeMaker::SmokeMaker(const std::u16string&)
{
    Note("SmokeMaker");
}

SparkMaker::SparkMaker(const std::u16string&)
{
    Note("SparkMaker");
}

BloodMaker::BloodMaker()
{
    Note("BloodMaker");
}

kxExplosionMaker::kxExplosionMaker()
{
    Note("kxExplosionMaker");
}

void kxExplosionMaker::LoadKinds() {}

kxParticleGroupImpl::kxParticleGroupImpl(kxTexture* groupTexture) : texture(groupTexture)
{
    Note("kxParticleGroupImpl");
}

kxParticleRenderer::kxParticleRenderer()
{
    Note("kxParticleRenderer");
}

kxSparks::kxSparks(kxWorld*)
{
    Note("kxSparks");
}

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
