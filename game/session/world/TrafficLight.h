#pragma once
// Traffic lights. Each lamp is an extension of its post: three glowing lights (red, amber, green) one above
// the other, a red and a green light pool on the ground, and one node of car path graph A that it blocks
// while it shows red or amber, so that computer drivers stop. Lamps are gathered in named groups; a group
// gives green to the lamps of one phase at a time, for 5 seconds, then amber for just over a second, then
// red while the next phase gets green.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/session/world/ObjectExtension.h"

class kxDynamicObject;
class kxParticle;
class kxParticleGroupImpl;
class kxTLGroup;
struct kxPathNode;

// Sent to a group, it ends the current phase's green at the next update. Nothing in the game sends it.
extern const kxTypeName kxTLData;

class kxTrafficLamp : public kxObjectExtension
{
public:
    enum Light
    {
        kRed,
        kAmber,
        kGreen,
        kLightCount
    };
    // States: one light bit, plus a bit that state changes keep.
    static constexpr std::int32_t kRedState = 1;
    static constexpr std::int32_t kAmberState = 2;
    static constexpr std::int32_t kGreenState = 4;
    // With it, red and amber leave the node as they found it.
    static constexpr std::int32_t kHold = 0x100;

    // Joins the post's chain; its lights stand one above the other in front of the post.
    kxTrafficLamp(kxDynamicObject* post, kxPathNode* pathNode);
    // Leaves its group; the lights go back to their particle group.
    ~kxTrafficLamp() override;

    // Red, and the node blocked.
    void Reset();
    void SetState(std::int32_t newState);
    // The lights and the pools follow the state over the engine's frame time.
    void Fade();
    // Whether Fade would change nothing: every light is fully on or off as the state has it.
    bool Settled() const { return state == settledAt; }
    // The red and green light pools lie at the point, turned by the matrix; a later call replaces them.
    void PlaceDecals(const Vec3& point, const Matrix4& matrix);

    // While the post is seen: the lights glow and the pools that are lit are drawn, unless switched off.
    void Update() override;
    void Disable() override { off = true; }
    void Enable() override { off = false; }

    kxDynamicObject* owner;
    kxPathNode* node;
    kxTLGroup* group = nullptr;
    Vec3 lightPositions[kLightCount];
    // Null without the game's halo group.
    kxParticle* lights[kLightCount] = {};
    kxParticleGroupImpl* halos = nullptr;
    // The lights' strengths, 0 to 1, which their particles show.
    float glow[kLightCount] = {};
    std::int32_t state = kRedState;
    // The state whose lights and pools Fade has brought all the way (0 while they are on their way): the
    // group fades the lamp again only once the state differs.
    std::int32_t settledAt = 0;
    bool off = false;
    kxDecal redDecal;
    kxDecal greenDecal;
};

class kxTLGroup : public kxEntity
{
    KX_DECLARE_TYPE(kxTLGroup)
    KX_DECLARE_HANDLERS(kxTLGroup, kxEntity, kxOn<kxGameReset, &kxTLGroup::Reset>,
                        kxOn<kxUpdate, &kxTLGroup::OnUpdate>, kxOn<kxTLData, &kxTLGroup::Switch>)

public:
    // A phase is green until the timer reaches this.
    static constexpr float kGreenTime = 5.0f;
    // Amber jumps the timer to here and ends a little after one more second.
    static constexpr float kAmberMark = 100.0f;
    static constexpr float kAmberEnd = 101.0f;

    kxTLGroup();
    // Leaves the list of groups; its lamps forget it.
    ~kxTLGroup() override;

    // The phase list has been grown to hold the phase; the lamp is reset.
    void AddLamp(std::int32_t phase, kxTrafficLamp* lamp);

    // Back to the first phase's green time, every lamp red.
    void Reset();
    // The current phase turns amber at the next update.
    void Switch();
    void Update(float dt);
    void OnUpdate(const float* dt) { Update(*dt); }

    std::u16string name;
    // Phase i lists the lamps that are green together.
    std::vector<std::vector<kxTrafficLamp*>> phases;
    float timer = 0.0f;
    std::int32_t currentPhase = 0;
};

// The groups of this run, found by name; a group made by an earlier load stays.
extern std::vector<kxTLGroup*> TrafficLightGroups;
