// The world render's drawing over the recording null device: the shader constants of a sky's lights and fog
// against hand-worked values, the streaming of shared-pool subsets (copied or transformed into one batch
// range), views that stream nothing, and the "FINDTEXTURE" report.
#include <gtest/gtest.h>

#include <cstring>

#include "WorldFixture.h"
#include "engine/files/ResourceFactory.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "game/session/Sky.h"
#include "game/session/world/WorldObject.h"
#include "game/session/world/WorldRender.h"
#include "support/LogCapture.h"
#include "tools/sky/SkyWriter.h"

namespace
{

// The four floats (or fewer) a parameter set holds under the name.
std::vector<float> Value(const kxParameterSet& set, const char16_t* name, std::size_t count)
{
    // An unknown name and a slot without data both come back as an empty vector. The size check in
    // ExpectNear then fails with the label of the constant instead of reading through a null
    // pointer.
    const kxParameterSlot* slot = set.FindSlot(ParameterId(name));
    if (slot == nullptr || slot->Data() == nullptr)
    {
        return {};
    }
    // The count is the caller's claim about the slot: that many floats are copied without asking
    // the slot for its size. It must not exceed what the parameter holds, which is why the first
    // diffuse is read as three floats.
    std::vector<float> values(count);
    std::memcpy(values.data(), slot->Data(), count * sizeof(float));
    return values;
}

// Builds a light whose specular is fixed at pure red with alpha 1, so a scaled specular shows its
// factor directly: at intensity 0.5 the test expects {0.5, 0, 0, 0.5}. The direction goes in as a
// rotation made by ShiningAlong, and the expected LightDir values are the same vectors that were
// passed here.
kxLightRecord Light(float intensity, const Vec3& shining, const Colour& ambient, const Colour& diffuse)
{
    kxLightRecord light;
    light.rotation = ShiningAlong(shining);
    light.intensity = intensity;
    light.ambient = ambient;
    light.diffuse = diffuse;
    light.specular = Colour{1.0f, 0.0f, 0.0f, 1.0f};
    return light;
}

// Compares element by element within 1e-5. The size assertion comes first because the loop indexes
// both vectors by the expected length; when it fails it leaves this helper, and the calling test
// goes on to its next constant.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
    }
}

// Adds to the world fixture a shader folder, a camera that has the test objects in view, a world
// with a shared pool, and counters over the calls the null device recorded.
class WorldRenderTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
        gShaderFactory->folders = {u"Shaders"};
        camera.SetViewport(IntRect{0, 0, 800, 600});
        camera.SetFov(90.0f);
        camera.SetFarDistance(10000.0f);
        // Looking down -z at the objects round the origin.
        camera.SetPosition(Vec3{50.0f, 0.0f, 100.0f});
        // Update follows the setters so that the culling sees the finished view. With 90 degrees,
        // the half-width at a distance of 110 is at least 110 units, so the objects at z = -10
        // between x = 0 and x = 101 lie inside the view from x = 50.
        camera.Update();
    }

    void TearDown() override
    {
        // The folder list belongs to the global shader factory, so it is emptied before the base
        // fixture takes its own state down and does not carry over into the next test.
        gShaderFactory->folders.clear();
        WorldFixture::TearDown();
    }

    // The small world's chunk model (0), then a world-space model (1) and a local one (2) sharing the pool
    // and material 0, and a pool model (3) of `bigVertices` vertices.
    static WorldData SharedWorld(std::int32_t bigVertices = 3)
    {
        // The pool gets three runs of vertices: 0 to 2 stand in their final place, moved by (10,
        // 0, -10), with normals along z; 3 to 5 are the bare corners with normals along x; from 6
        // on come the vertices of the big model. The differing normals and positions let a test
        // tell which run a streamed vertex came from.
        WorldData world = SmallWorld();
        const Vec3 corners[3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        for (const Vec3& c : corners)
        {
            world.sharedVertices.push_back({c + Vec3{10.0f, 0.0f, -10.0f}, Vec3{0.0f, 0.0f, 1.0f}, c.x, c.y});
        }
        for (const Vec3& c : corners)
        {
            world.sharedVertices.push_back({c, Vec3{1.0f, 0.0f, 0.0f}, c.x, c.y});
        }
        // The added vertices are value-initialised, since their number matters and their contents
        // do not. With 40,000 the pool ends at 40,006 vertices. A value below 3 would leave the
        // indices 6, 7 and 8 pointing past the pool.
        world.sharedVertices.resize(static_cast<std::size_t>(6 + bigVertices));
        // These indices count from the start of the pool, not from the start of a model's own
        // vertices. Streaming therefore has to renumber them for the place where the vertices
        // land.
        world.sharedIndices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        world.models.push_back(
            {Box{Vec3{10.5f, 0.5f, -10.0f}, Vec3{0.5f, 0.5f, 0.1f}}, 1, {{-1, 0, 0, 3, 0, 3}}});
        world.models.push_back(
            {Box{Vec3{0.5f, 0.5f, 0.0f}, Vec3{0.5f, 0.5f, 0.1f}}, 0, {{-1, 0, 3, 3, 3, 3}}});
        // The last four numbers of the subset are first vertex, vertex count, first index and
        // index count. The big model claims all its vertices but draws one triangle, so its size
        // weighs on the vertex limit alone.
        world.models.push_back({Box{Vec3{}, Vec3{1.0f, 1.0f, 1.0f}}, 1, {{-1, 0, 6, bigVertices, 6, 3}}});
        return world;
    }

    // The position stays at the origin unless given, which suits the models whose vertices already
    // stand in world space.
    static WorldObjectData Static(std::int32_t model, const Vec3& position = Vec3{})
    {
        WorldObjectData object;
        object.name = u"PIECE";
        object.model = model;
        object.position = position;
        return object;
    }

    // The cull pass of the main view; the count of lock calls it made on the device.
    std::size_t Cull()
    {
        // The device's record grows over the whole test, so the count is taken before and after
        // and the difference returned. Locks made while loading the world therefore do not count.
        const std::size_t before = Calls("Lock");
        game->world.CullView(&camera, 0, 32, game->world.mainRenderSet);
        return Calls("Lock") - before;
    }

    std::size_t Calls(const std::string& prefix) const
    {
        // Both casts are unchecked: they hold because the fixture runs the engine's video on the
        // null device. Counting goes by prefix, so a longer call name with the same beginning is
        // counted too.
        return static_cast<gfx::NullSystem*>(static_cast<D3D9Video*>(gEngine->video.get())->System())
            ->Count(prefix);
    }

    // The device draws of the main view's layer 0.
    std::size_t Draws()
    {
        // Needs a Cull before it, because it draws what the cull pass filed in mainRenderSet. The
        // pass mask is a bit per layer, and 1 selects layer 0.
        const std::size_t before = Calls("DrawIndexedPrimitive");
        kxRenderPayload payload;
        payload.camera = &camera;
        payload.passMask = 1;
        game->world.DrawView(payload, game->world.mainRenderSet);
        return Calls("DrawIndexedPrimitive") - before;
    }

    kxCamera camera;
};

TEST_F(WorldRenderTest, LightsAndFogBecomeTheConstantsAsWorkedOutByHand)
{
    kxSky sky;
    const Vec3 down{0.0f, -1.0f, 0.0f};
    const Vec3 along{0.6f, 0.0f, 0.8f};
    // Intensity 2.5 counts as 1.0; intensity 0 adds nothing but its direction.
    sky.staticLights[0] = Light(2.5f, down, Colour{0.1f, 0.2f, 0.3f, 1.0f}, Colour{1.0f, 0.5f, 0.25f, 1.0f});
    sky.staticLights[1] = Light(0.5f, along, Colour{0.2f, 0.2f, 0.2f, 1.0f}, Colour{0.4f, 0.8f, 0.6f, 1.0f});
    // The nines would stand out in the ambient sum or the third diffuse if the intensity of 0 were
    // not multiplied in.
    sky.staticLights[2] =
        Light(0.0f, Vec3{0.0f, 0.0f, -1.0f}, Colour{9.0f, 9.0f, 9.0f, 9.0f}, Colour{9.0f, 9.0f, 9.0f, 9.0f});
    sky.dynamicLights[0] =
        Light(0.25f, along, Colour{0.4f, 0.4f, 0.8f, 1.0f}, Colour{1.0f, 1.0f, 1.0f, 1.0f});
    sky.fogNear = 100.0f;
    sky.fogFar = 600.0f;
    sky.fogColour = Colour{0.5f, 0.4f, 0.2f, 1.0f};
    sky.fogIntensity = 0.5f;
    game->world.sky = &sky;
    camera.SetFarDistance(2000.0f);
    camera.SetPosition(Vec3{1.0f, 2.0f, 3.0f});
    // The far distance and position changed just above have to reach the constants through this
    // call, with no camera Update between.
    game->world.worldRender->SetShaderConstants(&camera);

    const kxParameterSet& world = game->world;
    const kxParameterSet& moving = *game->parameters;
    // Worked by hand for red: 0.1 x 1.0 + 0.2 x 0.5 + 9 x 0 = 0.2. The alpha starts from 1, giving
    // 1 + 1.0 + 0.5 + 0 = 2.5, where the first light counts as 1.0 and not as 2.5.
    ExpectNear(Value(world, u"LightAmbient", 4), {0.2f, 0.3f, 0.4f, 2.5f}, "summed ambient");
    ExpectNear(Value(world, u"LightDiffuse", 3), {1.0f, 0.5f, 0.25f}, "first diffuse, three floats");
    ExpectNear(Value(world, u"LightDiffuse[1]", 4), {0.2f, 0.4f, 0.3f, 0.5f}, "second diffuse");
    ExpectNear(Value(world, u"LightDiffuse[2]", 4), {0.0f, 0.0f, 0.0f, 0.0f}, "third diffuse");
    ExpectNear(Value(world, u"LightSpecular[1]", 4), {0.5f, 0.0f, 0.0f, 0.5f}, "second specular");
    ExpectNear(Value(world, u"LightDir[0]", 3), {0.0f, -1.0f, 0.0f}, "first direction");
    ExpectNear(Value(world, u"LightDir[1]", 3), {0.6f, 0.0f, 0.8f}, "second direction");
    ExpectNear(Value(world, u"LightDir[2]", 3), {0.0f, 0.0f, -1.0f}, "third direction, intensity 0");
    ExpectNear(Value(world, u"FogNear", 1), {100.0f}, "fog near");
    // The far value comes from the camera, 2000 x 2000 = 4,000,000, and not from the sky's fogFar
    // of 600. The sky's distances show in InvFogRange instead: 1 / (600 - 100) = 0.002.
    ExpectNear(Value(world, u"FogFar", 1), {4000000.0f}, "the camera's far distance squared");
    ExpectNear(Value(world, u"InvFogRange", 1), {0.002f}, "one over the sky's fog range");
    // All four channels are scaled by the fog intensity of 0.5, alpha included: 0.5, 0.4, 0.2 and
    // 1 become 0.25, 0.2, 0.1 and 0.5.
    ExpectNear(Value(world, u"FogColor", 4), {0.25f, 0.2f, 0.1f, 0.5f}, "fog colour by its intensity");
    ExpectNear(Value(world, u"CamPos", 3), {1.0f, 2.0f, 3.0f}, "camera");
    ExpectNear(Value(world, u"Half", 4), {-0.5f, -0.5f, -0.5f, -0.5f}, "half");
    // The game's parameters hold the dynamic lights: a default light of intensity 1 for the other two.
    ExpectNear(Value(moving, u"LightAmbient", 4), {2.1f, 2.1f, 2.2f, 3.25f}, "dynamic ambient");
    // A white diffuse at intensity 0.25. In the ambient above, red is 0.4 x 0.25 + 1 + 1 = 2.1 and
    // alpha is 1 + 0.25 + 1 + 1 = 3.25.
    ExpectNear(Value(moving, u"LightDiffuse", 3), {0.25f, 0.25f, 0.25f}, "dynamic diffuse");
    // The sky is a local of this test and is gone before TearDown runs, so the world must let go
    // of the pointer here.
    game->world.sky = nullptr;
}

TEST_F(WorldRenderTest, AWorldSpaceAndATransformedSubsetShareOneBatchRange)
{
    WorldData data = SharedWorld();
    data.staticObjects = {Static(1)};
    data.dynamicObjects = {Dynamic(u"PROP", Vec3{100.0f, 0.0f, -10.0f}, 1, 0)};
    // Puts the object on the local model, whose vertices have to be moved to (100, 0, -10); the
    // static object uses the world-space model and can be copied as it is.
    data.dynamicObjects[0].model = 2;
    Load(data);
    ASSERT_NE(game->world.geometry, nullptr);

    // Two subsets are streamed, yet the vertex and the index buffer are locked once apiece: the
    // whole range is written under one lock.
    EXPECT_EQ(Cull(), 2u) << "one lock of each dynamic buffer";
    const kxRenderBatch& batch = game->world.mainRenderSet.batches[0];
    ASSERT_EQ(batch.entries.size(), 2u);
    EXPECT_EQ(batch.streamedVertexCount, 6);
    EXPECT_EQ(batch.streamedIndexCount, 6);
    // The dynamic object alone counts as transformed; the static one is copied.
    EXPECT_EQ(TransformedObjectCount, 1);

    // Entries stream from the last filed: the dynamic object's, moved to its place, then the static copy.
    kxWorldRender& render = *game->world.worldRender;
    // The written range starts at the buffer's base, so the six vertices are read back from there.
    // These locks come after the lock count was checked and do not disturb it.
    kxVertexBuffer& vertices = *render.dynamicVertices->vertices;
    const auto* written = static_cast<const kxSharedVertex*>(vertices.Lock(kxRange{vertices.base, 6}, 2));
    ASSERT_NE(written, nullptr);
    const Vec3 expected[6] = {{100.0f, 0.0f, -10.0f}, {101.0f, 0.0f, -10.0f}, {100.0f, 1.0f, -10.0f},
                              {10.0f, 0.0f, -10.0f},  {11.0f, 0.0f, -10.0f},  {10.0f, 1.0f, -10.0f}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR((written[i].position - expected[i]).Length(), 0.0f, 1e-4f) << i;
    }
    // Vertex 3 is the first of the static copy, and its normal arrives as it stands in the pool.
    EXPECT_EQ(written[3].normal.z, 1.0f);
    vertices.Unlock();
    kxIndexBuffer& indices = *render.dynamicIndices->indices;
    ASSERT_TRUE(indices.Is16Bit());
    const auto* index = static_cast<const std::uint16_t*>(indices.Lock(kxRange{indices.base, 6}, 2));
    ASSERT_NE(index, nullptr);
    // The pool indices 3, 4, 5 of the dynamic object have become 0, 1, 2, and the 0, 1, 2 of the
    // static one have become 3, 4, 5. They now count within the batch range, which is what lets
    // one draw cover both.
    EXPECT_EQ(std::vector<std::uint16_t>(index, index + 6), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    indices.Unlock();

    EXPECT_EQ(Draws(), 1u) << "one draw for both";
}

TEST_F(WorldRenderTest, ViewsThatStreamNothingLeaveTheBuffersAloneAndStillDrawTheirChunks)
{
    struct Case
    {
        const char* what;
        std::int32_t bigVertices;
        std::vector<WorldObjectData> objects;
    };
    // Two pool objects of 40,000 vertices each are more than the buffer's 65,536.
    const Case cases[] = {
        {"chunks only", 3, {Static(0)}},
        {"over the limit", 40000, {Static(0), Static(3), Static(3)}},
    };
    for (const Case& c : cases)
    {
        WorldData data = SharedWorld(c.bigVertices);
        data.staticObjects = c.objects;
        Load(data);
        ASSERT_NE(game->world.geometry, nullptr) << c.what;
        // No lock at all is expected, so a view over the limit (2 x 40,000 = 80,000 vertices)
        // streams none of its pool objects rather than as many as would fit.
        EXPECT_EQ(Cull(), 0u) << c.what;
        EXPECT_EQ(game->world.mainRenderSet.batches[0].streamedIndexCount, 0) << c.what;
        EXPECT_EQ(Draws(), 1u) << c.what << ": the chunk subset";
        // The next case loads another world into the same game, so the old city, its deleted
        // entities, the first-load mark and the filed batches all go first. Batches left standing
        // would still refer to the discarded world.
        game->world.DiscardCity();
        game->entities->FlushDeletes();
        ForgetFirstLoad();
        game->world.mainRenderSet.batches.Clear();
    }
}

TEST_F(WorldRenderTest, FindTextureReportsItsMaterialsAndObjectsInLayerThree)
{
    WorldData data = SharedWorld();
    // A second material whose texture name does not contain "A.K". The report must still say one
    // material, which shows that the list filters.
    data.materials.push_back(
        WorldMaterialData{u"kxWorld_Opaque.KXS", {MaterialParamData::Texture(u"Tex0", u"Brick.KXT")}});
    data.staticObjects = {Static(0), Static(1)};
    Load(data);
    // A global list, filled before the cull and emptied at the end so that other tests do not
    // report.
    FindTextureList = {u"A.K"};
    Cull();
    for (std::int32_t pass : {0, 3})
    {
        // A fresh capture for each pass keeps the lines of one pass out of the checks of the
        // other.
        LogCapture log;
        kxRenderPayload payload;
        payload.camera = &camera;
        payload.passIndex = pass;
        // The mask must name the same layer as passIndex: pass 3 gives 8, pass 0 gives 1.
        payload.passMask = 1 << pass;
        game->world.DrawView(payload, game->world.mainRenderSet);
        EXPECT_EQ(log.Has(u"Found 1 materials"), pass == 3);
        // Both objects count, the one on the chunk model and the one on the pool model, since both
        // use material 0.
        EXPECT_EQ(log.Has(u"Found 2 static objects"), pass == 3);
        EXPECT_EQ(log.Has(u"Found 0 dynamic objects"), pass == 3);
    }
    FindTextureList.clear();
}

} // namespace
