#pragma once
// What the on-foot tests share: a video over the recording null device, a game folder of the test's own (the sample figure's skeleton and
// animations written into it on request), an entity registry and a physics world installed as the game's,
// and a ground plane to stand on. Pedestrian types and the fire pool are forgotten after each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/EngineMessages.h"
#include "engine/files/FileSystem.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "platform/gfx/NullDevice.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/DamageScale.h"
#include "game/common/GameEntities.h"
#include "game/effects/Fire.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "support/TempDir.h"
#include "support/TestEntityManager.h"
#include "tools/model/MeshWriter.h"
#include "tools/model/SampleModels.h"
#include "tools/pedestrians/SampleFigures.h"

class OnFootTest : public testing::Test
{
protected:
    void SetUp() override
    {
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.Path())));
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(nullptr, kxVideoMode{16, 16}, none);
        gEngine->video = std::move(video);
        GameEntities = &entities;
        GamePhysics = &physics;
        physics.CreateQuadTree(Vec3{}, Vec3{5000.0f, 5000.0f, 5000.0f}, 4);
        ground.SetCategoryBits(1);
        ground.AddToSpace(&physics);
        physics.ApplyPending();
        for (auto& row : DamageScale)
        {
            for (float& scale : row)
            {
                scale = 1.0f;
            }
        }
        platform::SeedRand(1);
    }

    void TearDown() override
    {
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ground.RemoveFromSpace(&physics);
        for (kxFire* fire : FirePool)
        {
            delete fire;
        }
        FirePool.clear();
        GameEntities = nullptr;
        GamePhysics = nullptr;
        PedTypes.clear();
        PassengerPedTypes.clear();
        PedTypesLoaded = false;
        gEngine->video.reset();
        kxFileSystem::RemoveAllSources();
    }

    // The sample figure's body, skeleton and animations (the walk for every animation a name lists) in the
    // folder.
    void WriteFigure(const std::string& dir, std::initializer_list<const char*> animations)
    {
        SaveBytesBelow(folder.Path(), dir + "/Body.KXM", EncodeKxm(FigureBody(u"Body.KXT")));
        SaveBytesBelow(folder.Path(), dir + "/Body.KXSK", EncodeKxsk(FigureSkeleton()));
        for (const char* name : animations)
        {
            SaveBytesBelow(folder.Path(), dir + "/" + name, EncodeKxa(FigureWalk(1.0f)));
        }
    }

    // The sample armed type "TERRORIST1" (every gun marker), the shared on-foot files and, when asked, the
    // sample character "Hero", with the types loaded.
    void LoadArmedType(bool withCharacter)
    {
        const std::u16string root = platform::Utf16FromUtf8(folder.Path()) + u"/";
        ASSERT_TRUE(WritePedestrianType(root, u"TERRORIST1", 3));
        ASSERT_TRUE(!withCharacter || WriteCharacter(root, u"Hero"));
        ASSERT_TRUE(WriteOnFootShared(root));
        LoadPedTypes();
    }

    static constexpr float kStep = 0.05f;

    // Steps every registered entity `seconds` long in steps of 0.05 s.
    void Run(float seconds)
    {
        float dt = kStep;
        for (float t = 0.0f; t < seconds - 0.001f; t += dt)
        {
            entities.Broadcast(kxUpdate, dt);
        }
    }

    template <class T> int Count()
    {
        int count = 0;
        for (const auto& [id, entity] : entities.entities)
        {
            count += entity->GetTypeId() == T::StaticTypeName().id ? 1 : 0;
        }
        return count;
    }

    TempDir folder;
    TestEntityManager entities;
    kxPhysicsWorld physics;
    // y = 0, facing up.
    kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
};
