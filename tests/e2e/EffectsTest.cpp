// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: one of each
// effect is made in front of the test camera while the world stands still, and the screen shows each where
// its place projects; the world then runs until every one has lived its life and the screen is as before;
// made again, a game reset sends every pooled object home and nothing of them is drawn.
//
// The marks (a blood splat, a skid mark) darken what they lie on, so they lie on a white board that the script
// draws in the first layer, level, 15 below the eye: above the street, whatever its surface shows there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "FrameScript.h"
#include "FrameShot.h"
#include "engine/core/EntityManager.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/marks/RockDebris.h"
#include "game/effects/marks/SkidMarks.h"
#include "game/effects/marks/Sparks.h"
#include "game/effects/marks/SpeedTrail.h"
#include "game/effects/particles/ExplosionMaker.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/session/GameState.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace effects_test
{

namespace
{

// Two minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 2 * kFramesPerMinute;
// Pixels within this many of a place's projection are looked at.
constexpr int kReach = 10;
// How far below the eye the marks lie.
constexpr float kBoardDepth = 15.0f;
// Of the 441 pixels looked at around a place, what the city's own motion may change while the world runs.
constexpr int kStill = 12;

// A white board in layer 0, under the marks.
class Board final : public kxEntity
{
    KX_DECLARE_TYPE(Board)
    KX_DECLARE_HANDLERS(Board, kxEntity, kxOn<kxRender, &Board::OnRender>)

public:
    void OnRender(const kxRenderPayload* payload)
    {
        if (payload->passIndex == 0 && gEngine->video != nullptr)
        {
            const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
            gEngine->video->DrawTriangle(corners[0], corners[1], corners[2], white);
            gEngine->video->DrawTriangle(corners[1], corners[3], corners[2], white);
        }
    }
    Vec3 corners[4];
};

using Shot = FrameShot;

Shot TakeShot()
{
    return TakeFrameShot();
}

std::size_t Registered(std::uint32_t typeId)
{
    std::size_t count = 0;
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        count += entity->GetTypeId() == typeId ? 1 : 0;
    }
    return count;
}

struct Seen
{
    std::map<std::string, int> shown;
    std::map<std::string, int> afterLife;
    std::map<std::string, int> shownAgain;
    std::map<std::string, int> afterReset;
    bool lifeEnded = false;
    bool poolsFull = false;
    bool staleDecal = false;
    bool timedOut = false;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}
    ~Script() override
    {
        if (board != nullptr && board->owner != nullptr)
        {
            board->owner->Remove(board);
        }
        delete board;
    }

private:
    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (decalId >= 0 && queueDecal)
        {
            seen.staleDecal = !QueueDecal(decalId);
        }
        ++frames;
        switch (phase)
        {
        case 0:
            if (gEngine->current == GameState && GameState->IsLoaded() && StartScreenDismissed() &&
                GameState->camera != nullptr && frames > 5)
            {
                Place();
                GameState->timeScale = 0.0f;
                Next();
            }
            break;
        case 1:
            if (frames > 2)
            {
                baseline = TakeShot();
                Spawn(true);
                Next();
            }
            break;
        case 2:
            if (frames > 2)
            {
                Compare(seen.shown, baseline);
                halos->Release(halo);
                queueDecal = false;
                GameState->timeScale = 30.0f;
                Next();
            }
            break;
        case 3:
            if (LivesOver())
            {
                seen.lifeEnded = true;
                GameState->timeScale = 0.0f;
                Next();
            }
            break;
        case 4:
            if (frames > 2)
            {
                Compare(seen.afterLife, baseline);
                before = TakeShot();
                Spawn(false);
                Next();
            }
            break;
        case 5:
            if (frames > 2)
            {
                Compare(seen.shownAgain, before);
                KX_RECORD_ID_NAME(kxGameReset);
                std::uint8_t newMission = 1;
                GameState->entities->Broadcast(kxGameReset, newMission);
                Next();
            }
            break;
        case 6:
            if (frames > 2)
            {
                Compare(seen.afterReset, before);
                seen.poolsFull = PoolsFull();
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    void Next()
    {
        ++phase;
        frames = 0;
    }

    // The camera's frame, and where each effect goes: the glowing ones 150 ahead in two rows above the
    // middle, the marks on the board below the middle, the explosion far off to one side.
    void Place()
    {
        const kxCamera& camera = *reinterpret_cast<kxCamera*>(GameState->camera);
        const Matrix4& v = camera.view;
        eye = camera.Position();
        right = Vec3{v.m[0][0], v.m[1][0], v.m[2][0]};
        up = Vec3{v.m[0][1], v.m[1][1], v.m[2][1]};
        forward = Vec3{v.m[0][2], v.m[1][2], v.m[2][2]};
        places = {
            {"halo", Ahead(150.0f, -60.0f, 50.0f)},
            {"fire", Ahead(150.0f, -30.0f, 50.0f)},
            {"smoke", Ahead(150.0f, 0.0f, 50.0f)},
            {"spark particles", Ahead(150.0f, 30.0f, 50.0f)},
            {"blood", Ahead(150.0f, 60.0f, 50.0f)},
            {"sparks", Ahead(150.0f, -60.0f, 20.0f)},
            {"speed trail", Ahead(150.0f, 30.0f, 20.0f)},
            {"decal", Ground(-40.0f)},
            {"skid marks", Ground(40.0f)},
            {"explosion", Ahead(800.0f, 450.0f, 115.0f)},
        };
        board = new Board();
        const float floor = eye.y - kBoardDepth - 0.5f;
        const Vec3 near = eye + forward * 60.0f;
        const Vec3 far = eye + forward * 400.0f;
        board->corners[0] = Vec3{near.x, floor, near.z} - right * 200.0f;
        board->corners[1] = Vec3{near.x, floor, near.z} + right * 200.0f;
        board->corners[2] = Vec3{far.x, floor, far.z} - right * 200.0f;
        board->corners[3] = Vec3{far.x, floor, far.z} + right * 200.0f;
        GameState->entities->Add(board);
    }

    Vec3 Ahead(float distance, float across, float above) const
    {
        return eye + forward * distance + right * across + up * above;
    }

    Vec3 Ground(float across) const
    {
        const Vec3 p = Ahead(150.0f, across, 0.0f);
        return Vec3{p.x, eye.y - kBoardDepth, p.z};
    }

    void Spawn(bool withHalo)
    {
        if (withHalo)
        {
            halos = HaloGroups[3];
            halo = halos->Acquire(kxParticleGroup::kAlways);
            halo->position = places["halo"];
            halo->AddQuad(-5.0f, -5.0f, 10.0f, 10.0f);
        }
        FireMaker::current->Acquire(kxParticleGroup::kRecycleOldest)->position = places["fire"];
        SmokeMaker::current->Acquire(kxParticleGroup::kRecycleOldest)->position = places["smoke"];
        for (int i = 0; i < 25; ++i)
        {
            const Vec3 scatter = right * static_cast<float>(i % 5 - 2) + up * static_cast<float>(i / 5 - 2);
            SparkMaker::current->Acquire(kxParticleGroup::kRecycleOldest)->position =
                places["spark particles"] + scatter;
            BloodMaker::current->Acquire(kxParticleGroup::kRecycleOldest)->position =
                places["blood"] + scatter;
        }
        kxSparks* sparks = kxSparks::current;
        sparks->AddSpark(places["sparks"], 1.0f, 1.0f, right * 100.0f, Plane{UpAxis, -1e6f});
        for (int i = 0; i < 2; ++i)
        {
            float dt = 1.0f / 75.0f;
            sparks->OnUpdate(&dt);
        }
        trail = kxSpeedTrail::Create();
        trail->AddRing(places["speed trail"] - right * 8.0f, right, 2.0f, 1.0f);
        trail->AddRing(places["speed trail"] + right * 8.0f, right, 2.0f, 1.0f);
        decalId = DecalCounter;
        kxDecal* decal = AllocDecal(&BloodMaker::current->splat);
        const Vec3 centre = places["decal"];
        const float s = 12.0f;
        const Vec3 corners[4] = {centre - right * s - forward * s, centre - right * s + forward * s,
                                 centre + right * s - forward * s, centre + right * s + forward * s};
        const Vec2 uv[4] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int c = 0; c < 4; ++c)
        {
            decal->corners[c] = corners[c];
            decal->texCoords[c] = uv[c];
        }
        queueDecal = true;
        // Driving away from the camera, so the strip is as deep as it can be seen from above.
        skid = kxSkidMarks::Create();
        for (float along : {-20.0f, 0.0f, 20.0f})
        {
            skid->AddPoint(places["skid marks"] + forward * along, forward, UpAxis, 0.0f);
        }
        // The fireball swells around its particle, 15 above the point.
        SpawnExplosion(nullptr, places["explosion"] - up * 15.0f, UpAxis, 0, 0, 0);
    }

    void Compare(std::map<std::string, int>& into, const Shot& reference)
    {
        const Shot now = TakeShot();
        const kxCamera& camera = *reinterpret_cast<kxCamera*>(GameState->camera);
        for (const auto& [name, place] : places)
        {
            into[name] = now.Changed(reference, camera.ProjectToScreen(place), kReach, 30);
        }
    }

    static std::vector<kxParticleGroup*> Makers()
    {
        return {FireMaker::current, SmokeMaker::current, SparkMaker::current, BloodMaker::current,
                kxExplosionMaker::current};
    }

    bool LivesOver() const
    {
        for (const kxParticleGroup* maker : Makers())
        {
            if (!maker->active.empty())
            {
                return false;
            }
        }
        return kxSparks::current->sparks.empty() && ActiveExplosions.empty() &&
               Registered(kxRockDebris::StaticTypeName().id) == 0 && skid->segments.empty() &&
               trail->segments.empty();
    }

    bool PoolsFull() const
    {
        for (const kxParticleGroup* maker : Makers())
        {
            if (!maker->active.empty() || maker->freeList.empty())
            {
                return false;
            }
        }
        return kxSparks::current->sparks.empty() && ActiveExplosions.empty() && !ExplosionFreeList.empty() &&
               SkidMarksPool.empty() && SpeedTrailPool.empty() &&
               Registered(kxRockDebris::StaticTypeName().id) == 0 &&
               Registered(kxSkidMarks::StaticTypeName().id) == 0 &&
               Registered(kxSpeedTrail::StaticTypeName().id) == 0 &&
               Registered(kxExplosion::StaticTypeName().id) == 0 && seen.staleDecal;
    }

    Seen& seen;
    int phase = 0;
    int frames = 0;
    Vec3 eye;
    Vec3 right;
    Vec3 up;
    Vec3 forward;
    std::map<std::string, Vec3> places;
    Board* board = nullptr;
    Shot baseline;
    Shot before;
    kxParticleGroupImpl* halos = nullptr;
    kxParticle* halo = nullptr;
    kxSpeedTrail* trail = nullptr;
    kxSkidMarks* skid = nullptr;
    std::int32_t decalId = -1;
    bool queueDecal = false;
};

} // namespace

TEST(Effects, EachEffectIsSeenWhereItIsMadeAndGoneAfterItsLifeOrAGameReset)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ASSERT_FALSE(seen.timedOut) << "the script did not finish";
    ASSERT_EQ(seen.shown.size(), 10u);
    for (const auto& [name, changed] : seen.shown)
    {
        EXPECT_GE(changed, 4) << name << " is seen";
        EXPECT_LE(seen.afterLife[name], kStill) << name << " is gone after its life";
    }
    EXPECT_TRUE(seen.lifeEnded);
    for (const auto& [name, changed] : seen.shownAgain)
    {
        if (name != "halo")
        {
            EXPECT_GE(changed, 4) << name << " is seen again";
        }
        EXPECT_LE(seen.afterReset[name], kStill) << name << " is gone after the reset";
    }
    EXPECT_TRUE(seen.poolsFull) << "every pool full again, the ring decal stale";
}

} // namespace effects_test
