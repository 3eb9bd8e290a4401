#pragma once
// What the taxi tests share: a game folder of the test's own (the sample passenger type written into it on
// request), a video over the recording null device, the game's entities and a physics world with a ground
// plane, a running game as the taxi nodes see it (network role, messages, caption, player list, local car)
// and cars of a plain type whose door stands 13 to the right of its centre, a little ahead, and whose
// seat 5.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Texture.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/race/Checkpoint.h"
#include "game/taxi/Passenger.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "platform/gfx/NullDevice.h"
#include "support/TempDir.h"
#include "support/TestEntityManager.h"
#include "tools/pedestrians/CharacterFiles.h"
#include "tools/pedestrians/SampleFigures.h"

class TaxiGame final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return server; }
    bool IsNetworkGame() override { return networkGame; }
    void SetPlayOnce(std::uint8_t) override {}
    void PauseOnStart(const std::vector<std::int32_t>&) override {}
    float StartScreenFade() override { return 0.0f; }
    void ShowMessage(std::int32_t key) override { shownKeys.push_back(key); }
    void AddArrowTarget(const Vec3& position, const Colour&) override { arrows.push_back(position); }
    std::vector<kxActivityPoint>* ActivityPoints() override { return &players; }
    kxGameCaption* Caption() override { return &caption; }
    kxPlayer* LocalPlayer() override { return localPlayer; }
    void SetLocalPlayer(kxPlayer* slot) override { localPlayer = slot; }

    kxServerNode* server = nullptr;
    bool networkGame = false;
    std::vector<std::int32_t> shownKeys;
    std::vector<Vec3> arrows;
    std::vector<kxActivityPoint> players;
    kxGameCaption caption;
    kxPlayer* localPlayer = nullptr;
};

class TaxiCarGame final : public kxCarGame
{
public:
    kxParticleGroupImpl* HaloGroup(Halo) override { return nullptr; }
    float MotionBlur() override { return 1.0f; }
    void SetMotionBlur(float) override {}
    std::int32_t LocalPlayerCar() override { return localCar; }
    kxEntityCamera* MainCamera() override { return nullptr; }
    kxFont* NameTagFont() override { return nullptr; }
    kxServerNode* ServerNode() override { return nullptr; }
    bool IsNetworkGame() override { return false; }

    std::int32_t localCar = 0;
};

// Records the subjects it is triggered with.
class TriggerProbe : public kxTrigger
{
    KX_DECLARE_TYPE(TriggerProbe)
    KX_DECLARE_HANDLERS(TriggerProbe, kxTrigger, kxOn<kxTriggerMessage, &TriggerProbe::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &TriggerProbe::GetTargets>)

public:
    void OnTrigger(const std::int32_t* subject) { subjects.push_back(*subject); }
    void GetTargets(kxTriggerTargets* targets)
    {
        ++asked;
        targets->insert(targets->end(), answer.begin(), answer.end());
    }

    int asked = 0;
    std::vector<std::int32_t> subjects;
    std::vector<std::int32_t> answer;
};

class TaxiFixture : public testing::Test
{
protected:
    static constexpr float kStep = 0.05f;
    // Car speeds in units per second.
    static constexpr float kKmh = 1.0f / 0.36f;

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
        MissionGame = &game;
        CarGame = &carGame;
        taxi.name = u"Taxi";
        taxi.skins.resize(1);
        taxi.mass = 1000.0f;
        taxi.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
        taxi.passengerStart = Vec3{13.0f, 9.0f, -4.0f};
        taxi.passengerEnd = Vec3{5.0f, 9.0f, 0.0f};
        platform::SeedRand(1);
    }

    void TearDown() override
    {
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ground.RemoveFromSpace(&physics);
        MissionGame = nullptr;
        CarGame = nullptr;
        GameEntities = nullptr;
        GamePhysics = nullptr;
        PedTypes.clear();
        PassengerPedTypes.clear();
        PedTypesLoaded = false;
        gEngine->video.reset();
        kxFileSystem::RemoveAllSources();
    }

    // A car standing at the point, moving at the local velocity, and in the player list (human or not).
    kxCar* MakeCar(const Vec3& at, const Vec3& velocity = Vec3{}, bool player = true, bool human = true)
    {
        auto* car = new kxCar(&taxi, 0, true);
        car->Spawn(at, IdentityQuaternion, velocity, 0);
        if (player)
        {
            kxActivityPoint point;
            point.handle = car->id;
            point.active = human ? 1 : 0;
            game.players.push_back(point);
        }
        return car;
    }

    // The sample passenger type "PedMan" with its passenger files, in the test's folder.
    void WritePassengerType()
    {
        const std::u16string root = platform::Utf16FromUtf8(folder.Path()) + u"/";
        ASSERT_TRUE(WritePedestrianType(root, u"PedMan", 1));
        ASSERT_TRUE(WritePassengerFiles(root, u"PedMan", 1));
        ASSERT_TRUE(WriteOnFootShared(root));
    }

    // A passenger of the folder (missing files give an empty figure), standing at the point, bound for the
    // destination and registered.
    kxPassenger* MakePassenger(const Vec3& at, std::int32_t destination = 0,
                               const std::u16string& folderName = u"Pedestrians\\Nobody")
    {
        auto* passenger = new kxPassenger(folderName, 0);
        passenger->SetPosition(at);
        passenger->destination = destination;
        entities.Add(passenger);
        return passenger;
    }

    template <class Node> Node* Add(Node* node)
    {
        entities.Add(node);
        return node;
    }

    // Steps every registered entity `seconds` long.
    void Run(float seconds)
    {
        float dt = kStep;
        for (float t = 0.0f; t < seconds - 0.001f; t += kStep)
        {
            entities.Broadcast(kxUpdate, dt);
        }
    }

    TempDir folder;
    TestEntityManager entities;
    kxPhysicsWorld physics;
    kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    TaxiGame game;
    TaxiCarGame carGame;
    kxCarType taxi;
};
