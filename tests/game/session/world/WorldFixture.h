#pragma once
// A game state (over the recording null device) that loads world files written by city-gen's writer from a
// folder of its own: the nine loader steps are run one call at a time and every progress value is kept.
#include <filesystem>
#include <string>
#include <vector>

#include "../GameFixture.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/CollisionGeom.h"
#include "game/common/GameMessages.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/WorldLoader.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/CodePage.h"
#include "support/TempDir.h"
#include "tools/city-gen/WorldWriter.h"

// Resets what a run keeps from its first load, so that each test loads as the first load of a run does.
inline void ForgetFirstLoad()
{
    VisibilityFileChecked = false;
    VisibilityFilePresent = false;
    PedTypesLoaded = false;
    PedTypes.clear();
    PassengerPedTypes.clear();
    TrafficLightGroups.clear();
}

// Ground 1000 by 1000 at y 0 (two collision triangles), one node in each car graph, one material, and one
// model: a 20-unit box in a geometry chunk of its own.
inline WorldData SmallWorld()
{
    WorldData world;
    world.collisionVertices = {
        {-500.0f, 0.0f, -500.0f}, {-500.0f, 0.0f, 500.0f}, {500.0f, 0.0f, 500.0f}, {500.0f, 0.0f, -500.0f}};
    world.collisionTriangles = {{0, 1, 2, 0}, {0, 2, 3, 0}};
    world.worldBox = Box{Vec3{0.0f, 100.0f, 0.0f}, Vec3{500.0f, 200.0f, 500.0f}};
    world.carGraphA = {WorldCarNode{7, Vec3{}, 1.0f, {}}};
    world.carGraphB = world.carGraphA;
    world.sharedElements = WorldVertexElements();
    world.materials = {
        WorldMaterialData{u"kxWorld_Opaque.KXS", {MaterialParamData::Texture(u"Tex0", u"A.KXT")}}};
    GeometryChunkData chunk;
    chunk.elements = WorldVertexElements();
    chunk.vertexCount = 3;
    GeometryStreamData stream;
    stream.stride = 32;
    for (int v = 0; v < 3; ++v)
    {
        AppendFloats(stream.bytes, {static_cast<float>(v), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    }
    chunk.streams.push_back(stream);
    chunk.indices = {0, 1, 2};
    world.chunks.push_back(chunk);
    WorldModelData model;
    model.box = Box{Vec3{0.0f, 10.0f, 0.0f}, Vec3{10.0f, 10.0f, 10.0f}};
    model.subsets.push_back(WorldSubsetData{0, 0, 0, 3, 0, 3});
    world.models.push_back(model);
    return world;
}

// A dynamic object of the small world's model.
inline WorldObjectData Dynamic(const std::u16string& name, const Vec3& position,
                               std::int32_t collisionKind = 1, std::int32_t bodyKind = 1,
                               const std::u16string& properties = u"")
{
    WorldObjectData object;
    object.name = name;
    object.properties = properties;
    object.position = position;
    object.collisionKind = collisionKind;
    object.halfExtents = Vec3{10.0f, 10.0f, 10.0f};
    object.bodyKind = bodyKind;
    return object;
}

// The owner of a geometry that bumps into world objects; it keeps the damage it receives.
class Bumper : public kxEntity
{
    KX_DECLARE_TYPE(Bumper)
    KX_DECLARE_HANDLERS(Bumper, kxEntity, kxOn<kxDamageMessage, &Bumper::OnDamage>)

public:
    explicit Bumper(std::uint32_t category)
    {
        sphere.owner = this;
        sphere.SetCategoryBits(category);
    }
    void OnDamage(const kxDamagePayload* damage) { received.push_back(*damage); }

    kxCollisionSphere sphere{5.0f};
    std::vector<kxDamagePayload> received;
};

class WorldFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ForgetFirstLoad();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        game->world.fileName = u"Maps\\World.KXW";
    }

    void TearDown() override
    {
        game.reset();
        kxFileSystem::RemoveAllSources();
        GameFixture::TearDown();
    }

    void Write(const WorldData& data)
    {
        kxMemoryOutputStream out;
        WriteWorld(out, data);
        WriteBytes(out.Bytes());
    }

    void WriteBytes(const std::vector<std::uint8_t>& bytes)
    {
        folder.Write("Maps/World.KXW", std::string(bytes.begin(), bytes.end()));
    }

    // Every progress value of the nine steps, step by step; a step that never ends stops the load.
    std::vector<std::vector<float>> RunSteps()
    {
        std::vector<std::vector<float>> progress;
        for (kxLoaderStep& step : game->steps)
        {
            std::vector<float>& values = progress.emplace_back();
            std::int32_t cursor = 0;
            do
            {
                values.push_back(step(game->world, cursor));
            } while (values.back() != 1.0f && values.size() < 100000);
        }
        return progress;
    }

    std::vector<std::vector<float>> Load(const WorldData& data)
    {
        Write(data);
        return RunSteps();
    }

    // Loads the small world with these dynamic objects and returns them in file order.
    std::vector<kxDynamicObject*> LoadObjects(std::vector<WorldObjectData> objects)
    {
        WorldData world = SmallWorld();
        world.dynamicObjects = std::move(objects);
        Load(world);
        return Entities<kxDynamicObject>();
    }

    // Returns the proceed flag the object left.
    std::uint8_t Bump(kxDynamicObject& object, Bumper& bumper)
    {
        kxCollisionPayload collision{&object.collisionBox, &bumper.sphere, 1};
        kxSend(&object, kxCollision, collision);
        return collision.proceed;
    }

    kxEntityCamera& PlaceCamera(const Vec3& where)
    {
        if (game->camera == nullptr)
        {
            game->camera = new kxEntityCamera();
            game->entities->Add(game->camera);
        }
        game->camera->SetPosition(where);
        return *game->camera;
    }

    // The registered entities of exactly this class.
    template <class T> std::vector<T*> Entities() const
    {
        std::vector<T*> found;
        for (const auto& [id, entity] : game->entities->entities)
        {
            if (entity->GetTypeId() == T::StaticTypeName().id)
            {
                found.push_back(static_cast<T*>(entity));
            }
        }
        return found;
    }

    TempDir folder;
};
