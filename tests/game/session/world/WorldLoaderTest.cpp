/*
 * These tests write a small world to a file, run the loader's steps over it and compare the
 * resulting globals, entities and render data with what went in. A test edits the WorldData record
 * first and then calls Load, or writes the bytes itself and calls RunSteps; both give back the
 * progress values call by call, grouped by step. The loader keeps state from its first load, such
 * as the pedestrian types, so a test that needs a fresh load calls ForgetFirstLoad before loading
 * again. Path graphs, type lists and light groups are globals, while markers, geometry and render
 * models hang off game->world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "WorldFixture.h"
#include "engine/render/DeviceResource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/session/VisManager.h"
#include "game/session/world/AmbientSound.h"
#include "game/session/world/DecoObject.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/people/Pedestrian.h"
#include "support/LogCapture.h"
#include "tools/city-gen/CityGenerator.h"
#include "tools/kxv/KxvWriter.h"

namespace
{

using WorldLoaderTest = WorldFixture;

// Builds a static object record that differs from case to case in its model index alone. The
// default 0 names the first model; a caller passes 1 to reach past a list that holds one.
WorldObjectData Static(std::int32_t model = 0)
{
    WorldObjectData object;
    object.name = u"HOUSE";
    object.model = model;
    return object;
}

// The lists are made longer than one call of a step handles, so a step has to return part-way and
// go on from there at its next call. The progress numbers then show where each call stopped.
TEST_F(WorldLoaderTest, EachStepDoesABoundedShareAndReportsItsProgress)
{
    WorldData world = SmallWorld();
    world.chunks.push_back(world.chunks.front());
    world.materials.resize(25, world.materials.front());
    world.models.resize(1500, world.models.front());
    world.staticObjects.resize(2500, Static());
    world.dynamicObjects.resize(1500, Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{}));

    // A row is a step and a number is what one call of it returned. With 25 materials, the second
    // call of the fifth row reports 0.9 * 11 / 25 = 0.396 and the third 0.9 * 21 / 25 = 0.756, so
    // ten more were done between them. The static objects move on by 1000 a call in the same way.
    const std::vector<std::vector<float>> expected = {
        {1.0f},
        {0.1f, 0.3f, 0.5f, 0.9f, 1.0f},
        {0.4f, 0.5f, 0.7f, 1.0f},
        {0.2f, 0.2f, 0.2f + 0.7f * 1.0f / 2.0f, 1.0f},
        {0.0f, 0.9f * 11.0f / 25.0f, 0.9f * 21.0f / 25.0f, 1.0f},
        {0.0f, 0.9f * 1001.0f / 1500.0f, 1.0f},
        {0.0f, 0.9f * 1001.0f / 2500.0f, 0.9f * 2001.0f / 2500.0f, 1.0f},
        {0.0f, 0.9f * 1002.0f / 1500.0f, 1.0f},
        {1.0f},
    };
    const std::vector<std::vector<float>> progress = Load(world);
    // Stops the test on a mismatch, because the loop below indexes both tables by the same step.
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t step = 0; step < expected.size(); ++step)
    {
        // A step that needs more or fewer calls than planned fails here, before the inner loop
        // could read past the shorter row.
        ASSERT_EQ(progress[step].size(), expected[step].size()) << "step " << step + 1;
        for (std::size_t call = 0; call < expected[step].size(); ++call)
        {
            // The fractions are rounded on both sides, so they are compared within a few units in
            // the last place rather than bit for bit.
            EXPECT_FLOAT_EQ(progress[step][call], expected[step][call])
                << "step " << step + 1 << " call " << call;
        }
    }
    // All objects arrive although they were spread over several calls: none is skipped or made
    // twice where one call stops and the next goes on.
    EXPECT_EQ(Entities<kxWorldObject>().size(), 2500u);
    EXPECT_EQ(Entities<kxDynamicObject>().size(), 1500u);
    // The materials end bound to the default batch list.
    EXPECT_EQ(CurrentBatchList, &DefaultBatchList);
    EXPECT_EQ(DefaultBatchList.count, 25);
}

// Optional parts change how many bytes a record takes. The objects and markers after the short
// records are checked by value, since a reader that took a wrong number of bytes would shift
// everything behind them.
TEST_F(WorldLoaderTest, RecordsWithoutOptionalPartsAndWithUnusedRoutesReadOn)
{
    WorldData world = SmallWorld();
    // An empty graph A becomes one node; graph B's identifiers are the ones kept.
    world.carGraphA.clear();
    // Neighbours are written as positions in the same graph, not as identifiers: node 21 lists 1,
    // which is the node with identifier 22, and that one lists 0.
    world.carGraphB = {WorldCarNode{21, Vec3{}, 2.0f, {1}},
                       WorldCarNode{22, Vec3{10.0f, 0.0f, 0.0f}, 3.0f, {0}}};
    // Five nodes give the last route's 4, 3 and 2 something to name; its highest index is the last
    // node.
    world.decoGraph.resize(5);
    // Routes too short or reaching outside 0..10000 are read and dropped; only the last is used.
    world.routes = {WorldRoute{0, {0, 1}}, WorldRoute{0, {0, 1, 10001}}, WorldRoute{0, {-1, 1, 2}},
                    WorldRoute{1, {4, 3, 2}}};
    // A dynamic object with collision kind 0 stores neither box nor body kind.
    world.dynamicObjects = {Dynamic(u"DYNAMIC_SIGN", Vec3{1.0f, 0.0f, 0.0f}, 0, 0),
                            Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{2.0f, 0.0f, 0.0f}, 1, 1)};
    world.markers = {kxMarker{u"CHECKPOINT_1", Vec3{1.0f, 2.0f, 3.0f}, Vec3{4.0f, 5.0f, 6.0f}}};
    Load(world);

    // The stand-alone node that replaces an empty graph has value 1 and no neighbours, so code
    // that looks up node 0 still finds one.
    ASSERT_EQ(CarPathGraphA.nodes.size(), 1u);
    EXPECT_EQ(CarPathGraphA.nodes[0].value, 1.0f);
    EXPECT_TRUE(CarPathGraphA.nodes[0].neighbours.empty());
    ASSERT_EQ(CarPathGraphB.nodes.size(), 2u);
    // The stored index 1 has become a pointer into the graph's own node list. The comparison is by
    // address, so a copy of the node would not pass.
    EXPECT_EQ(CarPathGraphB.nodes[0].neighbours, std::vector<kxPathNode*>{&CarPathGraphB.nodes[1]});
    EXPECT_EQ(PathNodeIds, (std::vector<std::int32_t>{21, 22}));

    // Four routes were stored, but the three dropped ones make no decoration.
    const std::vector<kxDecoObject*> decorations = Entities<kxDecoObject>();
    ASSERT_EQ(decorations.size(), 1u);
    EXPECT_EQ(decorations[0]->route, (std::vector<std::int32_t>{4, 3, 2}));
    EXPECT_EQ(decorations[0]->model->mesh->name, u"Models\\B.KXM");

    // The sign comes first on purpose. If its absent box and body kind were read anyway, the
    // barrel's name and position would come out wrong.
    const std::vector<kxDynamicObject*> objects = Entities<kxDynamicObject>();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->name, u"DYNAMIC_SIGN");
    EXPECT_EQ(objects[0]->position, (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(objects[0]->bodyKind, kxDynamicObject::kResting);
    EXPECT_EQ(objects[1]->name, u"DYNAMIC_BARREL_WOOD");
    EXPECT_EQ(objects[1]->position, (Vec3{2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(objects[1]->bodyKind, kxDynamicObject::kPushable);
    ASSERT_EQ(game->world.markers.count, 1);
    EXPECT_EQ(game->world.markers[0].second, (Vec3{4.0f, 5.0f, 6.0f}));
}

// The index is cut to its low 16 bits and measured from the low 16 bits of the subset's first
// vertex. For 65541 that is 5 - 4 = 1, and 65540 + 1 gives 65541 again.
TEST_F(WorldLoaderTest, StreamedIndicesCountByTheirLow16BitsFromTheSubsetsFirstVertex)
{
    WorldData world = SmallWorld();
    world.sharedVertices.resize(65545);
    // The second vertex of a subset from 65540, stored as is and with bits above the low 16 set.
    world.sharedIndices = {65541, 65541 + 3 * 65536, 65540};
    // This model is added behind the one SmallWorld already has, so it is found at position 1
    // after the load.
    WorldModelData streamed;
    streamed.worldSpace = 1;
    streamed.subsets.push_back(WorldSubsetData{-1, 0, 65540, 3, 0, 3});
    world.models.push_back(streamed);
    Load(world);

    const kxWorldRender& render = *game->world.worldRender;
    ASSERT_EQ(render.models.size(), 2u);
    const kxModelSubset& subset = render.models[1].subsets[0];
    // Both stored forms of the second vertex end in the same low bits: 65541 + 3 * 65536 = 262149
    // also leaves 5, so the extra bits make no difference.
    EXPECT_EQ(render.SharedVertexOf(subset, 0), 65541);
    EXPECT_EQ(render.SharedVertexOf(subset, 1), 65541);
    // 65540 leaves 4, which is the first vertex's own remainder, so the offset is 0.
    EXPECT_EQ(render.SharedVertexOf(subset, 2), 65540);
}

// A subset drawn with a falling-leaf effect gets a vertex of its own for every corner of every triangle:
// the corner's position, normal and texture coordinates, then one random pair shared by the triangle.
TEST_F(WorldLoaderTest, LeafSubsetsGetACopyOfEveryCornerWithAPairPerTriangle)
{
    // The sample data's leaf effect.
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
    // The shader factory is a global, so the folder set here is taken out again at the end of the
    // test to keep it from reaching later ones.
    gShaderFactory->folders = {u"Shaders"};
    WorldData world = SmallWorld();
    world.materials = {WorldMaterialData{u"kxDynamic_Leaf.KXS", {}}};
    GeometryChunkData& chunk = world.chunks[0];
    chunk.vertexCount = 4;
    // AppendFloats adds to what is there, so the sample vertices have to go first or the new ones
    // would land behind them.
    chunk.streams[0].bytes.clear();
    for (int v = 0; v < 4; ++v)
    {
        const auto f = static_cast<float>(v);
        // Eight floats a vertex: position, normal, then two texture coordinates. Position and
        // first texture coordinate depend on the vertex number, so a copied corner can be traced
        // to its source; vertex 2 gives x 2, y 20 and texture 1.
        AppendFloats(chunk.streams[0].bytes, {f, 10.0f * f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f * f, 0.25f});
    }
    // Two triangles share vertices 1 and 2. Four vertices therefore have to become six leaf
    // vertices, one for each index.
    chunk.indices = {0, 1, 2, 2, 1, 3};
    world.models[0].subsets = {WorldSubsetData{0, 0, 0, 4, 0, 6}};
    Load(world);

    ASSERT_EQ(game->world.worldRender->models.size(), 1u);
    kxModelSubset& subset = game->world.worldRender->models[0].subsets[0];
    ASSERT_NE(subset.leafBuffer, nullptr);
    ASSERT_EQ(subset.leafBuffer->count, 6);
    // The range covers the six vertices from the first one. The pointer is good until the Unlock
    // below, which has to come before the world is loaded again.
    const auto* leaves = static_cast<const float*>(subset.leafBuffer->Lock(kxRange{0, 6}, 0));
    ASSERT_NE(leaves, nullptr);
    const int corners[6] = {0, 1, 2, 2, 1, 3};
    for (int j = 0; j < 6; ++j)
    {
        // A leaf vertex is ten floats: the eight of the chunk's vertex followed by the random pair
        // at 8 and 9.
        const float* leaf = leaves + j * 10;
        const auto v = static_cast<float>(corners[j]);
        EXPECT_EQ(leaf[0], v) << j;
        EXPECT_EQ(leaf[1], 10.0f * v) << j;
        EXPECT_EQ(leaf[4], 1.0f) << j;
        EXPECT_EQ(leaf[6], 0.5f * v) << j;
        // Finds the first corner of the triangle that corner j belongs to; three corners of ten
        // floats make 30. For j = 4, 4 / 3 is 1, so the pair is compared with the one of the
        // vertex at float 30.
        const float* first = leaves + (j / 3) * 30;
        EXPECT_EQ(leaf[8], first[8]) << j << ": one pair a triangle";
        EXPECT_EQ(leaf[9], first[9]) << j;
        EXPECT_GE(leaf[8], 0.0f);
        EXPECT_LE(leaf[8], 1.0f);
    }
    // Float 8 is the pair's first number in triangle 0, and 38 = 30 + 8 is the same number in
    // triangle 1.
    EXPECT_NE(leaves[8], leaves[38]) << "each triangle draws its own pair";
    subset.leafBuffer->Unlock();

    // An index outside the subset's vertices rejects the file.
    world.models[0].subsets = {WorldSubsetData{0, 0, 0, 3, 0, 6}};
    // The subset now claims three vertices while its indices still name vertex 3, one past the
    // last allowed. The capture starts before the load so that the message is caught.
    LogCapture log;
    ForgetFirstLoad();
    Load(world);
    EXPECT_TRUE(log.Has(u"leaf subset's index"));
    // One bad subset empties the whole model list, not just its own model.
    EXPECT_TRUE(game->world.worldRender->models.empty());
    gShaderFactory->folders.clear();
}

// With the city's ".KXV" beside it the grid and what each block sees come from the file, and the city's
// objects and street walkers are not culled as occluders of their own; without it they are.
TEST_F(WorldLoaderTest, AVisibilityFileBesideTheCityTakesTheCull)
{
    // A street walker needs a type to be made from, and this folder is the one that supplies it.
    folder.Write("Pedestrians/HOOKER_A/Body.KXM", "");
    WorldData world = SmallWorld();
    world.staticObjects = {Static()};
    world.markers = {kxMarker{u"HOOKER_1", Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 10.0f}}};
    // The pass without the file has to come first, because the file written in the second pass
    // stays in the folder.
    for (const bool withFile : {false, true})
    {
        SCOPED_TRACE(withFile);
        ForgetFirstLoad();
        if (withFile)
        {
            KxvData file;
            // Two splits along each side make the four blocks pushed below. They cover the whole
            // world box and list nothing, which is enough to tell the file's grid from the
            // computed one.
            file.splitCount = 2;
            file.worldBox = world.worldBox;
            file.smallestId = 1;
            for (int i = 0; i < 4; ++i)
            {
                file.blocks.push_back({world.worldBox, {}, {}});
            }
            const std::vector<std::uint8_t> bytes = EncodeKxv(file);
            // The string is built from the byte range, so zero bytes inside the data do not cut it
            // short.
            folder.Write("Maps/World.KXV", std::string(bytes.begin(), bytes.end()));
        }
        Load(world);
        const kxVisManager& vis = *game->world.visManager;
        EXPECT_EQ(vis.occluders.size(), withFile ? 0u : 2u) << "the house and the street walker";
        EXPECT_EQ(vis.blocks.size(), withFile ? 4u : static_cast<std::size_t>(VisSplitCount * VisSplitCount));
    }
}

// Covers three things drawn from folder contents: the pedestrian types, which type a street-walker
// marker gets, and which files a sound marker plays. The markers share the same two points, so
// differences come from their names.
TEST_F(WorldLoaderTest, MarkersPlaceStreetWalkersAndSounds)
{
    for (const char* type : {"COP1", "HOOKER_A", "Hooker_B", "PedOld", "HOOKERISH"})
    {
        folder.Write(std::string("Pedestrians/") + type + "/Body.KXM", "");
    }
    // A plain file among the type folders must not be listed; its name starts like a street
    // walker's, so it would change both the count and the picks.
    folder.Write("Pedestrians/HOOKER.TXT", "not a folder");
    folder.Write("Audio/Ambient/RAIN1.WAV", "");
    folder.Write("Audio/Ambient/BIRDS1.WAV", "");
    WorldData world = SmallWorld();
    const Vec3 a{10.0f, 0.0f, 0.0f};
    const Vec3 b{10.0f, 0.0f, 30.0f};
    world.markers = {kxMarker{u"HOOKER_1", a, b},
                     kxMarker{u"HOOKER_2", a, b},
                     kxMarker{u"SOUND_NIGHT_RAIN", a, b},
                     kxMarker{u"SOUND_RAIN", a, b},
                     kxMarker{u"SOUND_MORNING_BIRDS", a, b},
                     kxMarker{u"SOUND_AFTERNOON", a, b},
                     kxMarker{u"START", a, b}};
    Load(world);

    // The types listed once, in order; three street-walker types, one taxi passenger.
    ASSERT_EQ(PedTypes.size(), 5u);
    EXPECT_EQ(PedTypes[0]->name, u"COP1");
    // The type is sorted into its group by the start of its name. HOOKERISH counts as a street
    // walker even without an underscore, and Hooker_B in spite of its case, which leaves PedOld as
    // the passenger.
    EXPECT_EQ(PedTypes[0]->flags, kxPedType::kCop);
    EXPECT_EQ(PassengerPedTypes, std::vector<kxPedType*>{PedTypes[4].get()});
    // The picks follow seed * 1664525 + 1013904223 from 0, by magnitude, over the three street-walker types
    // in listing order (HOOKERISH, HOOKER_A, Hooker_B): 1, then 2.
    const std::vector<kxHookerPed*> hookers = Entities<kxHookerPed>();
    // Traced for three types: the first seed is 1013904223, which leaves 1 when divided by 3, and
    // the next is 1196435762, which leaves 2. Both depend on the listing order, so a change of
    // sorting changes the picks.
    ASSERT_EQ(hookers.size(), 2u);
    EXPECT_EQ(hookers[0]->type->name, u"HOOKER_A");
    EXPECT_EQ(hookers[1]->type->name, u"Hooker_B");
    // The marker's first point is where the walker stands and its second is the point it faces.
    EXPECT_EQ(hookers[0]->home, a);
    EXPECT_EQ(hookers[0]->facingNode.position, b);
    // Without a visibility file they also hide what stands behind them.
    EXPECT_EQ(std::count(game->world.visManager->occluders.begin(), game->world.visManager->occluders.end(),
                         hookers[0]),
              1);

    // The name after its time of day is the prefix of the emitter's files.
    std::vector<std::vector<std::u16string>> sounds;
    // The distances come from the marker as well: its points lie 30 units apart, which is the
    // minimum distance, and the maximum is 60, twice that.
    for (const kxAmbientSound* sound : Entities<kxAmbientSound>())
    {
        sounds.push_back(sound->samples);
        EXPECT_EQ(sound->position, a);
        EXPECT_EQ(sound->minimumDistance, 30.0f);
        EXPECT_EQ(sound->maximumDistance, 60.0f);
    }
    const std::u16string rain = u"Audio\\Ambient\\RAIN1.WAV";
    const std::u16string birds = u"Audio\\Ambient\\BIRDS1.WAV";
    // SOUND_AFTERNOON has nothing after its time of day, so both files match and come in name
    // order. The other three name one file each, with or without a time of day.
    EXPECT_EQ(sounds, (std::vector<std::vector<std::u16string>>{{rain}, {rain}, {birds}, {birds, rain}}));
    // Markers that became walkers or sounds stay in the world's own list beside START.
    EXPECT_EQ(game->world.markers.count, 7);

    // Loaded once per run: a new type folder is not seen by a later load.
    folder.Write("Pedestrians/HOOKER_C/Body.KXM", "");
    // Runs the steps over the file already written, without forgetting the first load, so the type
    // list must be kept as it was.
    RunSteps();
    EXPECT_EQ(PedTypes.size(), 5u);
}

// Each bad file ends the load in its step with a log line; the later steps return at once and nothing of the
// city is left.
TEST_F(WorldLoaderTest, ABadFileEndsTheLoadAndLeavesTheCityEmpty)
{
    // Makes a damage that replaces the file with given bytes and leaves the world record alone.
    // The bytes are captured by value because the returned function outlives the call.
    const auto raw = [](std::vector<std::uint8_t> bytes)
    { return [bytes](WorldData&, std::vector<std::uint8_t>& file) { file = bytes; }; };
    // Makes a damage that changes the record and leaves the file empty, which tells the loop below
    // to write the world out after the change.
    const auto edit = [](auto change)
    { return [change](WorldData& world, std::vector<std::uint8_t>&) { change(world); }; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::function<void(WorldData&, std::vector<std::uint8_t>&)> damage;
        // Counted from 1, as the steps are in the messages.
        std::size_t failingStep;
        const char16_t* line;
    } cases[] = {
        {"nine bytes", raw({'K', 'X', '2', 0, 0, 0, 0, 0, 0}), 1, u"is not a valid world"},
        {"kind 5", raw({'K', 'X', '2', 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}), 1, u"is not a world"},
        {"header cut short", raw({'K', 'X', '2', 0, 0, 0, 0, 4, 0, 0, 0}), 1, u"ends inside its header"},
        {"lying vertex count",
         [](WorldData& w, std::vector<std::uint8_t>& file)
         {
             // The damage is done to finished bytes because the writer takes its counts from the
             // lists and could not be made to write a false one.
             kxMemoryOutputStream out;
             WriteWorld(out, w);
             file = out.Bytes();
             file[18] = 0x7F;
         },
         2, u"count of collision vertices"},
        {"triangle past the vertices", edit([](WorldData& w) { w.collisionTriangles[1][2] = 4; }), 2,
         u"collision triangle names a vertex"},
        {"first corner past the vertices", edit([](WorldData& w) { w.collisionTriangles[0][0] = 4; }), 2,
         u"collision triangle names a vertex"},
        {"second corner below the vertices", edit([](WorldData& w) { w.collisionTriangles[1][1] = -1; }), 2,
         u"collision triangle names a vertex"},
        {"world box not a number", edit([&](WorldData& w) { w.worldBox.halfExtents.y = nan; }), 2,
         u"world box"},
        {"neighbour outside its graph", edit([](WorldData& w) { w.carGraphB[0].neighbours = {1}; }), 3,
         u"outside its graph"},
        {"route past the decoration graph",
         edit(
             [](WorldData& w)
             {
                 // Three nodes have indices 0 to 2. The 5 is inside the general 0 to 10000 range,
                 // so the route is not quietly dropped but ends the load.
                 w.decoGraph.resize(3);
                 w.routes = {WorldRoute{0, {0, 1, 5}}};
             }),
         3, u"outside its graph"},
        {"chunk outside the list", edit([](WorldData& w) { w.models[0].subsets[0].chunk = 1; }), 6,
         u"chunk or material"},
        {"material outside the list", edit([](WorldData& w) { w.models[0].subsets[0].material = 1; }), 6,
         u"chunk or material"},
        {"indices past the chunk", edit([](WorldData& w) { w.models[0].subsets[0].firstIndex = 1; }), 6,
         u"ranges lie outside"},
        {"static object's model outside the list", edit([](WorldData& w) { w.staticObjects = {Static(1)}; }),
         7, u"model outside the list"},
        {"dynamic object's model outside the list",
         edit(
             [](WorldData& w)
             {
                 w.dynamicObjects = {Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{})};
                 // The negative index tries the lower bound; the static object case above tries
                 // the upper one with model 1.
                 w.dynamicObjects[0].model = -1;
             }),
         8, u"model outside the list"},
        {"cut inside the dynamic objects",
         [](WorldData& w, std::vector<std::uint8_t>& file)
         {
             w.dynamicObjects = {Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{})};
             kxMemoryOutputStream out;
             WriteWorld(out, w);
             // Ten bytes off the end take away part of the last object's record while its count
             // still promises it.
             file.assign(out.Bytes().begin(), out.Bytes().end() - 10);
         },
         8, u"ends inside a dynamic object"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WorldData world = SmallWorld();
        // Gives the world a static object and a traffic light, so the empty lists checked below
        // mean that something was dropped or not made. The damage runs afterwards and may replace
        // either.
        world.staticObjects = {Static()};
        world.dynamicObjects = {Dynamic(u"TRAFFICLITEX01_N", Vec3{}, 1, 1, u"STATE00\rBOX007")};
        std::vector<std::uint8_t> file;
        c.damage(world, file);
        // An empty file means that the case edited the record, so the bytes are made here from the
        // changed world.
        if (file.empty())
        {
            kxMemoryOutputStream out;
            WriteWorld(out, world);
            file = out.Bytes();
        }
        WriteBytes(file);
        LogCapture log;
        const std::vector<std::vector<float>> progress = RunSteps();
        EXPECT_TRUE(log.Has(c.line));
        // The failing step counts from 1 and the rows from 0, so this index is already the step
        // after the failing one: for a failure in step 8 it starts at row 8, the ninth step.
        for (std::size_t step = c.failingStep; step < progress.size(); ++step)
        {
            // A single call that reports 1 is a step that finished without doing work.
            EXPECT_EQ(progress[step], std::vector<float>{1.0f}) << "step " << step + 1;
        }
        // Checked for every case, whichever step failed: what earlier steps had already made must
        // be gone as well, including the globals outside the game state.
        EXPECT_TRUE(Entities<kxWorldObject>().empty());
        EXPECT_TRUE(Entities<kxDynamicObject>().empty());
        EXPECT_TRUE(Entities<kxWorldGeometry>().empty());
        EXPECT_TRUE(TrafficLightGroups.empty());
        EXPECT_EQ(game->world.geometry, nullptr);
        EXPECT_TRUE(CarPathGraphB.nodes.empty());
        EXPECT_TRUE(game->world.worldRender->models.empty());
        EXPECT_EQ(game->world.worldRender->owner, nullptr);
    }
}

// The world loads once per run; a test that loads it again as a new run would must find the same city.
TEST_F(WorldLoaderTest, ASecondRunsLoadMakesTheSameCity)
{
    // The smallest layout that is asked for here keeps the test short; the manifest, filled in by
    // the generator, supplies the counts to expect.
    CityOptions options;
    options.streetsEachSide = 1;
    options.crossStreetsEachSide = 2;
    WorldData world;
    CityManifest manifest;
    GenerateCity(options, world, manifest);
    // Written once, so both runs read the same bytes and a difference can come only from state
    // left by the first run.
    Write(world);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        if (run == 1)
        {
            // The order matters: the old game state goes first, then what the first load left, and
            // only then is a new state made. The file name belonged to the old state and has to be
            // set again.
            game.reset();
            ForgetFirstLoad();
            game = std::make_unique<kxGameState>();
            game->world.fileName = u"Maps\\World.KXW";
        }
        RunSteps();
        EXPECT_EQ(Entities<kxWorldObject>().size(), static_cast<std::size_t>(manifest.Get("static_objects")));
        EXPECT_EQ(Entities<kxDynamicObject>().size(),
                  static_cast<std::size_t>(manifest.Get("dynamic_objects")));
        EXPECT_EQ(TrafficLightGroups.size(), static_cast<std::size_t>(manifest.Get("traffic_groups")));
        // Ends the test on null, as the next line reads through the pointer.
        ASSERT_NE(DecoPathGraph, nullptr);
        EXPECT_EQ(DecoPathGraph->nodes.size(), static_cast<std::size_t>(manifest.Get("decoration_nodes")));
        EXPECT_EQ(game->world.geometry->Triangles().size(),
                  static_cast<std::size_t>(manifest.Get("collision_triangles")));
        EXPECT_EQ(game->world.markers.count, static_cast<std::int32_t>(manifest.Get("markers")));
    }
}

} // namespace
