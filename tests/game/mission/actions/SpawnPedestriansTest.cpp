// The pedestrian spawner: its file and pool, the views it spawns against and how it recycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/common/GameEntities.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "support/LogCapture.h"

namespace
{

// An entity that answers kxOrientation only, as a car seen from no camera does.
class Viewer final : public kxEntity
{
    KX_DECLARE_TYPE(Viewer)
    KX_DECLARE_HANDLERS(Viewer, kxEntity, kxOn<kxOrientation, &Viewer::OnOrientation>)

public:
    void OnOrientation(kxOrientationPayload* payload) { payload->position = position; }
    Vec3 position;
};

// A node whose answer to the target query is set by the test, so that a spawner can be pointed at
// chosen handles, dead ones included.
class Targets final : public kxTrigger
{
    KX_DECLARE_TYPE(Targets)
    KX_DECLARE_HANDLERS(Targets, kxTrigger, kxOn<kxGetTriggerTarget, &Targets::OnTargets>)

public:
    // Appends and leaves alone what the list already holds, since one list may pass through
    // several nodes.
    void OnTargets(kxTriggerTargets* list) { list->insert(list->end(), targets.begin(), targets.end()); }
    std::vector<std::int32_t> targets;
};

// A row of pavement nodes 100 apart along +z, each linked to the next; the picker takes the first node
// that every view accepts.
class SpawnPedestriansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameEntities = &manager;
        GamePhysics = &physics;
        physics.CreateQuadTree(Vec3{}, Vec3{20000.0f, 5000.0f, 20000.0f}, 4);
        // One type of each kind, so that the pool's choice can be told from the type's name.
        for (const auto& [name, flags] : {std::pair{u"PedMan", kxPedType::kOrdinary},
                                         std::pair{u"HOOKER_A", kxPedType::kHooker}})
        {
            auto type = std::make_unique<kxPedType>(name);
            type->flags = flags;
            type->boxSize = Vec3{1.0f, 2.0f, 1.0f};
            PedTypes.push_back(std::move(type));
        }
        Nodes.resize(100);
        for (std::size_t i = 0; i < Nodes.size(); ++i)
        {
            Nodes[i].position = Vec3{0.0f, 0.0f, 100.0f * static_cast<float>(i)};
            // The last node links back to node 0, so each node has somewhere to walk to.
            Nodes[i].neighbours = {&Nodes[(i + 1) % Nodes.size()]};
        }
        // The picker captures nothing and reaches the path through the static Nodes. Scanning from
        // node 0 each time makes the chosen node predictable.
        PickPedNodeForViews = [](std::span<const SpawnView> views, bool quick) -> kxPedPathNode* {
            EXPECT_TRUE(quick);
            for (kxPedPathNode& node : Nodes)
            {
                // One refusing view is enough to rule a node out; with no view at all the first
                // node would be taken.
                if (std::all_of(views.begin(), views.end(),
                                [&](const SpawnView& view) { return ViewAccepts(view, node.position); }))
                {
                    return &node;
                }
            }
            return nullptr;
        };
        camera.SetViewport(IntRect{0, 0, 800, 600});
        camera.SetFov(1.0f);
        camera.Update();
        scope.game.camera = &camera;
    }

    void TearDown() override
    {
        // Pedestrians keep plain pointers to their type and path nodes, so they are deleted before
        // those lists are cleared and while the physics world is still set.
        DeleteAll(manager);
        PickPedNodeForViews = nullptr;
        Nodes.clear();
        PedTypes.clear();
        GamePhysics = nullptr;
        GameEntities = nullptr;
    }

    static bool ViewAccepts(const SpawnView& view, const Vec3& point)
    {
        const float d = GroundSquared(point, view.viewPoint);
        // Both limits are strict: with an inner radius of 1000 the node at exactly 1000 is refused
        // and the one at 1100 taken. The point becomes a tiny box because the frustum is asked
        // about boxes.
        return d > view.minDistanceSquared && d < view.maxDistanceSquared &&
               (!view.frustumTest || view.frustum.IntersectsBox(::Box{point, Vec3{0.1f, 0.1f, 0.1f}}));
    }

    static float GroundSquared(const Vec3& a, const Vec3& b)
    {
        // Height is left out, and the result stays squared to match the squared radii in the view.
        return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
    }

    // Builds the node by writing and reading a one-node script, so the reading code runs as it
    // does for a real file. Returns null when the read gave no root.
    kxSpawnPedestrians* Load(const std::map<std::string, kxScriptValue>& values)
    {
        kxScript script;
        script.nodes.push_back(ScriptNode("kxSpawnPedestrians", {}, values));
        script.roots = {0};
        std::vector<std::int32_t> roots;
        EXPECT_TRUE(ReadScript(manager, script, roots));
        return roots.empty() ? nullptr : NodeAt<kxSpawnPedestrians>(manager, roots[0]);
    }

    static inline std::vector<kxPedPathNode> Nodes;
    MissionGameScope scope;
    TestEntityManager manager;
    kxPhysicsWorld physics;
    kxEntityCamera camera;
};

TEST_F(SpawnPedestriansTest, LoadingBuildsThePoolOfPlainPedestriansAndKeepsTheFileRadii)
{
    kxSpawnPedestrians* node =
        Load({{"count", 5}, {"outerRadius", 900.0f}, {"innerRadius", 200.0f}, {"keepRadius", 1200.0f}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->outerRadius, 900.0f);
    EXPECT_EQ(node->innerRadius, 200.0f);
    EXPECT_EQ(node->keepRadius, 1200.0f);
    ASSERT_EQ(node->idle.size(), 5u);
    for (const kxAmbientPed* ped : node->idle)
    {
        EXPECT_EQ(ped->type->name, u"PedMan") << "hookers are not street walkers of the pool";
        EXPECT_EQ(ped->owner, nullptr) << "pooled, not in the scene";
    }
    EXPECT_TRUE(node->inScene.empty());

    // A file asking for a pool beyond reason builds none.
    LogCapture log;
    // The request for 1073741824 pedestrians is not cut down to a limit: the node loads, but its
    // pool stays empty.
    kxSpawnPedestrians* greedy = Load({{"count", 1 << 30}});
    ASSERT_NE(greedy, nullptr);
    EXPECT_TRUE(greedy->idle.empty());
    EXPECT_TRUE(log.Has(u"pedestrians refused"));

    // A file cut short fails the read and builds nothing.
    kxScript script;
    script.nodes.push_back(ScriptNode("kxSpawnPedestrians", {}, {{"count", 3}}));
    script.roots = {0};
    std::vector<std::uint8_t> bytes = WriteScript(script);
    // Even two missing bytes at the end must fail the read.
    for (const std::size_t keep : {bytes.size() - 30, bytes.size() - 2})
    {
        // Each cut is read into a manager of its own, so that whatever the failed read created
        // stays out of the fixture's.
        TestEntityManager other;
        std::vector<std::int32_t> roots;
        EXPECT_FALSE(ReadScriptBytes(other, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keep), roots))
            << keep;
        DeleteAll(other);
    }
}

TEST_F(SpawnPedestriansTest, TheGameCameraGivesAWidenedViewWithTheInnerRadiusInBothModes)
{
    kxSpawnPedestrians* node = Load({});
    ASSERT_NE(node, nullptr);
    const struct
    {
        float fov;
        float widened;
    } cases[] = {{1.0f, 1.5f}, {2.6f, 2.617994f}};
    // The view is half as wide again as the camera: 1.0 gives 1.5. 2.6 would give 3.9, so it stops
    // at 2.617994, which is 150 degrees in radians.
    for (const auto& c : cases)
    {
        camera.SetFov(c.fov);
        camera.Update();
        for (const bool startMode : {true, false})
        {
            node->RebuildViews(startMode);
            ASSERT_EQ(node->views.size(), 1u);
            const SpawnView& view = node->views[0];
            EXPECT_TRUE(view.frustumTest);
            EXPECT_EQ(view.minDistanceSquared, 1000.0f * 1000.0f);
            EXPECT_EQ(view.maxDistanceSquared, 3000.0f * 3000.0f);
            // Widening a copy leaves the game camera as it is for the next pass.
            kxCamera wide(camera);
            wide.SetFov(c.widened);
            wide.Update();
            for (int p = 0; p < 6; ++p)
            {
                EXPECT_NEAR(view.frustum.planes[p].d, wide.frustum.planes[p].d, 1e-3f) << c.fov << " plane " << p;
            }
        }
    }
}

TEST_F(SpawnPedestriansTest, TargetsWithoutACameraSpawnByDistanceAndRefillFurtherOut)
{
    auto* viewer = new Viewer();
    manager.Add(viewer);
    auto* targets = new Targets();
    manager.Add(targets);
    // No entity has the handle 999, so this target must yield no view.
    targets->targets = {viewer->id, 999};
    kxSpawnPedestrians* node = Load({{"count", 3}});
    ASSERT_NE(node, nullptr);
    // Of the three references only the first names a node; 0 and 12345 must be passed over.
    node->references = {targets->id, 0, 12345};

    node->RebuildViews(true);
    ASSERT_EQ(node->views.size(), 1u) << "unregistered targets and nodes give no view";
    EXPECT_FALSE(node->views[0].frustumTest);
    EXPECT_EQ(node->views[0].minDistanceSquared, 1000.0f * 1000.0f);
    node->RebuildViews(false);
    // Without a frustum a pedestrian could pop up in plain sight, so after the start the lower
    // limit moves out from 1000 to 2250.
    EXPECT_EQ(node->views[0].minDistanceSquared, 2250.0f * 2250.0f);

    // The first fill starts just beyond the inner radius.
    std::int32_t subject = 0;
    kxSend(node, kxTriggerMessage, subject);
    EXPECT_EQ(node->active, 1);
    ASSERT_FALSE(node->inScene.empty());
    EXPECT_EQ(node->inScene.size() + node->idle.size(), 3u);
    for (const kxAmbientPed* ped : node->inScene)
    {
        // The viewer stands at 0. Node 10 is exactly 1000 away and refused, so node 11 at 1100 is
        // the first to fit, and the walk leads on to node 12.
        EXPECT_EQ(ped->previousNode, &Nodes[11]);
        EXPECT_EQ(ped->nextNode, &Nodes[12]);
        // The offset may be to either side of the path, but its size stays between 5 and 10.
        EXPECT_GE(std::abs(ped->lateralOffset), 5.0f);
        EXPECT_LE(std::abs(ped->lateralOffset), 10.0f);
        EXPECT_EQ(kxEntityManager::FindEntity(&manager, ped->id), ped);
    }
    kxTriggerTargets listed;
    kxSend(node, kxGetTriggerTarget, listed);
    // The answer covers the pool too, not just the pedestrians in the scene.
    EXPECT_EQ(listed.size(), 3u);

    // The viewer moves 2500 back: nobody is within the keep radius, and the one refill of the step comes
    // from the outer ring (2250 to 3000).
    viewer->position = Vec3{0.0f, 0.0f, -2500.0f};
    float dt = 0.05f;
    kxSend(node, kxUpdate, dt);
    ASSERT_EQ(node->inScene.size(), 1u);
    EXPECT_EQ(node->idle.size(), 2u);
    // From -2500 node 0 is 2500 away, inside the ring, while node 11 at 1100 is 3600 away and its
    // walkers go back to the pool.
    EXPECT_EQ(node->inScene[0]->previousNode, &Nodes[0]);

    // Something on the spot: nothing appears there.
    kxCollisionSphere blocker{5.0f};
    blocker.SetCategoryBits(0x1000);
    blocker.SetPosition(Nodes[0].position);
    blocker.AddToSpace(&physics);
    // Brings the sphere into the space before SpawnOne looks for obstacles.
    physics.ApplyPending();
    node->RebuildViews(false);
    // The picker offers node 0 again, and the blocked spot makes the attempt fail instead of
    // moving on to another node.
    EXPECT_FALSE(node->SpawnOne());
    EXPECT_GT(node->hits, 0);
    // The sphere is local to the test and must leave the space before it is destroyed.
    blocker.RemoveFromSpace(&physics);
}

} // namespace
