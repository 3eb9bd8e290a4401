// People on foot in the whole game in this process, started as "-TEST -M" in a copy of the sample game
// folder: two pedestrians of the sample types put on the city's pedestrian graph in front of a free-flying
// camera and the character placed beside them. After ten seconds of world time both have walked along the
// graph's edges; a flame kills one; the picture shows the figures on their shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "e2e/CityScript.h"
#include "e2e/Screenshot.h"
#include "engine/core/EntityManager.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameMessages.h"
#include "game/session/GameState.h"
#include "game/session/world/PathGraph.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/Pedestrian.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace on_foot_test
{

namespace
{

// How far the point lies from the segment, in the ground plane.
float GroundDistanceToSegment(const Vec3& point, const Vec3& a, const Vec3& b)
{
    const Vec3 ab{b.x - a.x, 0.0f, b.z - a.z};
    const Vec3 ap{point.x - a.x, 0.0f, point.z - a.z};
    const float length = ab.Dot(ab);
    const float t = length > 0.0f ? std::clamp(ap.Dot(ab) / length, 0.0f, 1.0f) : 0.0f;
    const Vec3 off = ap - ab * t;
    return off.Length();
}

class OnFootScript final : public CityScript
{
public:
    struct Walker
    {
        kxSmartPed* ped = nullptr;
        Vec3 start;
        float travelled = 0.0f;
        float offEdge = 0.0f;
    };

    Walker walkers[2];
    kxCharacter* character = nullptr;
    bool hardware = false;
    bool placed = false;
    float worldTime = 0.0f;
    float victimHealth = -1.0f;
    std::int32_t victimState = -1;
    float survivorHealth = -1.0f;
    // The survivor's picture, and the same view once it has left the scene.
    std::vector<std::uint32_t> after;
    std::vector<std::uint32_t> before;
    Vec2 figure;
    // Beside the feet, inside the shadow's soft disc.
    Vec2 shadowPoints[4];

private:
    void Settled(int frame) override
    {
        kxEntityCamera* camera = GameState->camera;
        if (frame == 0)
        {
            hardware = HardwareVertexProcessing();
            start = NearestWalkableNode(camera->Position());
            if (start == nullptr)
            {
                gEngine->StopRunning();
                return;
            }
            LookAt(camera, start->position);
            return;
        }
        if (frame == 3)
        {
            PlaceEveryone();
            placed = true;
            return;
        }
        if (!placed)
        {
            return;
        }
        worldTime += gEngine->frameTime;
        for (Walker& walker : walkers)
        {
            const Vec3 p = walker.ped->GetPosition();
            walker.travelled = std::max(walker.travelled, Vec3{p.x - walker.start.x, 0.0f, p.z - walker.start.z}.Length());
            walker.offEdge = std::max(walker.offEdge, GroundDistanceToSegment(p, walker.ped->previousNode->position,
                                                                                walker.ped->nextNode->position));
        }
        if (worldTime < 10.0f)
        {
            return;
        }
        if (victimHealth < 0.0f)
        {
            kxExtDamagePayload flame;
            flame.type = kxDamagePayload::kFire;
            flame.amount = 400.0f;
            flame.hitPosition = walkers[0].ped->GetDrawOrigin();
            kxSend(walkers[0].ped, kxExtDamageMessage, flame);
            victimHealth = walkers[0].ped->health;
            victimState = walkers[0].ped->state;
            survivorHealth = walkers[1].ped->health;
            // Hold the survivor still for the picture.
            walkers[1].ped->SetAnimState(kxSmartPed::kIdle);
            return;
        }
        // The camera above the survivor looking down at it; then the survivor leaves the scene for the second
        // picture.
        ++shotFrames;
        const Vec3 origin = walkers[1].ped->GetDrawOrigin();
        if (shotFrames == 1)
        {
            LookAt(camera, origin);
        }
        else if (shotFrames == 4)
        {
            gEngine->video->Screenshot(after);
            figure = camera->ProjectToScreen(origin + Vec3{0.0f, 5.0f, 0.0f});
            const float ground = origin.y - 9.0f * kPedScale;
            const Vec2 corners[4] = {{-5.0f, 0.0f}, {5.0f, 0.0f}, {0.0f, -5.0f}, {0.0f, 5.0f}};
            for (int i = 0; i < 4; ++i)
            {
                shadowPoints[i] =
                    camera->ProjectToScreen(Vec3{origin.x + corners[i].x, ground, origin.z + corners[i].y});
            }
            GameState->entities->Remove(walkers[1].ped);
        }
        else if (shotFrames == 7)
        {
            gEngine->video->Screenshot(before);
            delete walkers[1].ped;
            gEngine->StopRunning();
        }
    }

    // Free flight from above the point on its +z side, looking down at it (the camera looks along -z).
    static void LookAt(kxEntityCamera* camera, const Vec3& point)
    {
        camera->mode = kxEntityCamera::kFreeFlight;
        camera->freePosition = point + Vec3{0.0f, 60.0f, 80.0f};
        camera->freeRotation = IdentityQuaternion;
        camera->freeRotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, -0.6435f);
    }

    // The test session's camera stands in the street; the pavement corner nearest to it.
    static kxPedPathNode* NearestWalkableNode(const Vec3& point)
    {
        kxPedPathNode* nearest = nullptr;
        float best = 1e30f;
        for (kxPedPathNode& node : PedPathGraph.nodes)
        {
            const float distance = Vec3{node.position.x - point.x, 0.0f, node.position.z - point.z}.Length();
            if (node.neighbours.size() >= 2 && distance < best)
            {
                best = distance;
                nearest = &node;
            }
        }
        return nearest;
    }

    void PlaceEveryone()
    {
        const char16_t* types[2] = {u"PedMan", u"PedWoman"};
        kxPedPathNode* from[2] = {start, start->neighbours[1]};
        kxPedPathNode* to[2] = {start->neighbours[0], start};
        for (int i = 0; i < 2; ++i)
        {
            auto* ped = new kxSmartPed();
            ped->Load(FindPedType(types[i]), i);
            ped->previousNode = from[i];
            ped->nextNode = to[i];
            GameState->entities->Add(ped);
            ped->SetAnimState(kxSmartPed::kWalk);
            walkers[i] = Walker{ped, ped->GetPosition(), 0.0f, 0.0f};
        }
        character = new kxCharacter(u"Player\\Hero");
        GameState->entities->Add(character);
        character->Place(start->position + Vec3{25.0f, 0.0f, 0.0f}, IdentityQuaternion, 0);
    }

    kxPedPathNode* start = nullptr;
    int shotFrames = 0;
};

// Mean brightness of the pixels in a square around the point.
double Brightness(const std::vector<std::uint32_t>& pixels, const Vec2& at, int half)
{
    double sum = 0.0;
    int n = 0;
    for (int y = static_cast<int>(at.y) - half; y <= static_cast<int>(at.y) + half; ++y)
    {
        for (int x = static_cast<int>(at.x) - half; x <= static_cast<int>(at.x) + half; ++x)
        {
            if (x < 0 || y < 0 || x >= 800 || y >= 600)
            {
                continue;
            }
            const Rgb c = PixelColour(pixels[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)]);
            sum += c.r + c.g + c.b;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

TEST(OnFoot, PedestriansWalkTheGraphAFlameKillsOneAndTheFiguresStandOnTheirShadows)
{
    GameFolder game;
    OnFootScript script;
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    ASSERT_FALSE(script.timedOut);
    ASSERT_TRUE(script.placed) << "the sample city has a pedestrian node with two neighbours";
    EXPECT_TRUE(script.hardware) << "the GL device processes vertices in hardware";
    for (const auto& walker : script.walkers)
    {
        EXPECT_GT(walker.travelled, 40.0f) << "ten seconds at 20 units a second, turning at nodes";
        EXPECT_LT(walker.offEdge, 6.0f) << "along the graph's edges";
    }
    EXPECT_EQ(script.victimHealth, 0.0f);
    EXPECT_EQ(script.victimState, kxSmartPed::kDead);
    EXPECT_GT(script.survivorHealth, 0.0f);
    ASSERT_EQ(script.before.size(), 800u * 600u);
    ASSERT_EQ(script.after.size(), 800u * 600u);
    // The figure changes the picture where it stands; the ground around its feet is darker under the shadow.
    EXPECT_GT(std::fabs(Brightness(script.after, script.figure, 2) - Brightness(script.before, script.figure, 2)), 30.0)
        << script.figure.x << ", " << script.figure.y;
    double darker = 0.0;
    for (const Vec2& point : script.shadowPoints)
    {
        darker += Brightness(script.before, point, 1) - Brightness(script.after, point, 1);
    }
    EXPECT_GT(darker / 4.0, 30.0);
    EXPECT_NE(script.character, nullptr);
}

} // namespace

} // namespace on_foot_test
