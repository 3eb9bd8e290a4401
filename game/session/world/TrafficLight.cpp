/*
 * Runs the traffic lights: a group's timer moves its phases through green, amber and red, and each
 * lamp turns its state into a blocked or open path node, fading lights and ground pools. Two
 * updates work side by side. The group's sets states and fades lamps whether or not they are seen,
 * while the lamp's runs when its post is seen and requests the drawing. Lamps and groups point at
 * each other, and each destructor unlinks the other side, so either may go first.
 */
#include "game/session/world/TrafficLight.h"

#include <algorithm>

#include "engine/core/VectorHelpers.h"
#include "engine/runtime/Engine.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/session/GameState.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldObject.h"

const kxTypeName kxTLData("kxTLData");

std::vector<kxTLGroup*> TrafficLightGroups;

namespace
{

// The lights stand in front of the post, one above the other.
const Vec3 kLightsOffset{0.0f, 1.3f, -8.0f};
constexpr float kLightSpacing = 5.5f;
// Lights brighten four times as fast as they fade.
constexpr float kBrighten = 4.0f;
// Both rates are per second: a light comes up from 0 to 1 in a quarter of a second and takes a
// full second to go out.
constexpr float kDim = 1.0f;

// In the order of the Light values. The alphas are just starting strengths, about 1, 0.5 and 0.25,
// from which Fade carries on.
const Colour kLightColours[kxTrafficLamp::kLightCount] = {Colour::FromBytes(207, 42, 62, 255.0f / 255.0f),
                                                          Colour::FromBytes(244, 246, 125, 128.0f / 255.0f),
                                                          Colour::FromBytes(114, 201, 48, 64.0f / 255.0f)};

} // namespace

// ---- the lamp ----

kxTrafficLamp::kxTrafficLamp(kxDynamicObject* post, kxPathNode* pathNode)
    : kxObjectExtension(true), owner(post), node(pathNode)
{
    LightMapType(kxLightMap::kRed);
    LightMapType(kxLightMap::kGreen);
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(post->rotation);
    // Only the offset turns with the post. The step below stays on the world's vertical, so the
    // lights are stacked upright even on a tilted post.
    const Vec3 base = post->position + kLightsOffset.TransformNormal(turn);
    const Vec3 step{0.0f, kLightSpacing, 0.0f};
    lightPositions[kRed] = base + step;
    lightPositions[kAmber] = base;
    lightPositions[kGreen] = base - step;
    for (int i = 0; i < kLightCount; ++i)
    {
        // Must match the alpha given to the particle below, because Fade writes to the particle
        // only when the strength differs from glow.
        glow[i] = kLightColours[i].a;
    }
    halos = HaloGroups[kTrafficHalo];
    for (int i = 0; i < kLightCount && halos != nullptr; ++i)
    {
        lights[i] = AcquireGlow(*halos, lightPositions[i]);
        lights[i]->colour = kLightColours[i];
    }
    post->AddExtension(this);
}

kxTrafficLamp::~kxTrafficLamp()
{
    if (group != nullptr)
    {
        for (std::vector<kxTrafficLamp*>& phase : group->phases)
        {
            // The lamp does not know its phase, so each phase is searched.
            EraseFirstValue(phase, this);
        }
    }
    for (kxParticle* light : lights)
    {
        if (light != nullptr)
        {
            halos->Release(light);
        }
    }
}

void kxTrafficLamp::Reset()
{
    // A plain assignment, so it also clears kHold, which SetState would keep. The strengths are
    // left alone and fade from where they are.
    state = kRedState;
    if (node != nullptr)
    {
        node->blocked = true;
    }
}

void kxTrafficLamp::SetState(std::int32_t newState)
{
    // A held green lamp, 0x104, set to amber becomes 0x102.
    state = newState | (state & kHold);
    if (node == nullptr)
    {
        return;
    }
    // Tests the new state without the hold bit, so green opens the node even on a held lamp.
    if ((newState & kGreenState) != 0)
    {
        node->blocked = false;
    }
    else if (state == kAmberState || state == kRedState)
    {
        // Reached only without the hold bit: 0x102 equals neither state, so a held lamp leaves the
        // node alone.
        node->blocked = true;
    }
}

void kxTrafficLamp::Fade()
{
    const float dt = gEngine->frameTime;
    bool settled = true;
    for (int i = 0; i < kLightCount; ++i)
    {
        // Bit i belongs to light i: red 1, amber 2, green 4.
        const bool lit = (state & (1 << i)) != 0;
        // With a frame of 0.05 s, a strength of 0.5 rises to 0.7 when lit and falls to 0.45 when
        // not.
        const float alpha = lit ? std::min(glow[i] + dt * kBrighten, 1.0f) : std::max(glow[i] - dt * kDim, 0.0f);
        // A light fully on or off stays so for seconds: its particle is only touched when it changes.
        if (alpha != glow[i] && lights[i] != nullptr)
        {
            lights[i]->colour.a = alpha;
        }
        glow[i] = alpha;
        // The exact comparison works because the clamps above end on exactly 1 or 0.
        settled = settled && alpha == (lit ? 1.0f : 0.0f);
    }
    // Amber lights both pools.
    redDecal.colour.a = std::min(1.0f, glow[kRed] + glow[kAmber]);
    greenDecal.colour.a = std::min(1.0f, glow[kGreen] + glow[kAmber]);
    // Each state has a light bit, so 0 matches none and Settled stays false until the fade is
    // done. A later state change makes it false again with no further bookkeeping.
    settledAt = settled ? state : 0;
}

void kxTrafficLamp::Update()
{
    if (off)
    {
        return;
    }
    for (kxParticle* light : lights)
    {
        if (light != nullptr)
        {
            light->flags |= kxParticle::kDrawn;
        }
    }
    // PlaceDecals sets both pools together, so the red type answers for the green one too.
    if (redDecal.type == nullptr)
    {
        return;
    }
    if (redDecal.colour.a != 0.0f)
    {
        redDecal.Queue();
    }
    if (greenDecal.colour.a != 0.0f)
    {
        greenDecal.Queue();
    }
}

void kxTrafficLamp::PlaceDecals(const Vec3& point, const Matrix4& matrix)
{
    PlaceLightMap(redDecal, LightMapType(kxLightMap::kRed), point, matrix);
    // The green pool lies where the red one does.
    const Colour greenColour = greenDecal.colour;
    // Copied because a second PlaceLightMap would draw another random size. The copy brings the
    // red colour along, so the green one is put back: a settled lamp is not faded again, and a
    // wrong alpha would stay.
    greenDecal = redDecal;
    greenDecal.type = LightMapType(kxLightMap::kGreen);
    greenDecal.colour = greenColour;
}

// ---- the group ----

kxTLGroup::kxTLGroup() = default;

kxTLGroup::~kxTLGroup()
{
    EraseFirstValue(TrafficLightGroups, this);
    for (std::vector<kxTrafficLamp*>& phase : phases)
    {
        for (kxTrafficLamp* lamp : phase)
        {
            // Keeps the lamp's destructor from reaching into a group that is gone.
            lamp->group = nullptr;
        }
    }
}

void kxTLGroup::AddLamp(std::int32_t phase, kxTrafficLamp* lamp)
{
    // The index is used as it comes: phases must already be longer than it.
    phases[static_cast<std::size_t>(phase)].push_back(lamp);
    lamp->group = this;
    lamp->Reset();
}

void kxTLGroup::Reset()
{
    timer = 0.0f;
    // Phase 0 counts as current although its lamps show red, so the first lamps to turn green are
    // those of the phase after it.
    currentPhase = 0;
    for (std::vector<kxTrafficLamp*>& phase : phases)
    {
        for (kxTrafficLamp* lamp : phase)
        {
            lamp->Reset();
        }
    }
}

void kxTLGroup::Switch()
{
    // Sent during amber, this starts the amber time afresh.
    timer = kGreenTime;
}

void kxTLGroup::Update(float dt)
{
    timer += dt;
    // An empty phase list must not get past here: the index and the modulo below need at least one
    // phase.
    if (timer >= kGreenTime && !phases.empty())
    {
        std::vector<kxTrafficLamp*>& current = phases[static_cast<std::size_t>(currentPhase)];
        if (timer < kAmberMark)
        {
            for (kxTrafficLamp* lamp : current)
            {
                lamp->SetState(kxTrafficLamp::kAmberState);
            }
            // Moves the timer out of this branch's range so that amber is set once per phase: 5.02
            // becomes 100.02, and amber ends once the timer passes 101, some 0.98 s later.
            timer += kAmberMark - kGreenTime;
        }
        else if (timer > kAmberEnd)
        {
            const auto next =
                static_cast<std::int32_t>((static_cast<std::size_t>(currentPhase) + 1) % phases.size());
            // Red goes before green: with a single phase, the next phase is the current one and
            // its lamps must end up green.
            for (kxTrafficLamp* lamp : current)
            {
                lamp->SetState(kxTrafficLamp::kRedState);
            }
            for (kxTrafficLamp* lamp : phases[static_cast<std::size_t>(next)])
            {
                lamp->SetState(kxTrafficLamp::kGreenState);
            }
            // Any time beyond the end of amber is dropped, not carried into the new green.
            timer = 0.0f;
            currentPhase = next;
        }
    }
    // Most lamps show one state for seconds, their lights long since fully on or off.
    for (std::vector<kxTrafficLamp*>& phase : phases)
    {
        for (kxTrafficLamp* lamp : phase)
        {
            if (!lamp->Settled())
            {
                lamp->Fade();
            }
        }
    }
}
