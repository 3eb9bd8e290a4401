#pragma once
// What the car tests share: a running game as cars see it (halo groups, motion blur, the local player's
// car, the main camera), a physics world and an entity registry of the test's own, and car types made in
// memory: a plain coupe and a police car with a red and a blue light.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "platform/core/Clock.h"
#include "support/TestEntityManager.h"

class FakeCarGame final : public kxCarGame
{
public:
    kxParticleGroupImpl* HaloGroup(Halo halo) override { return halos[halo].get(); }
    float MotionBlur() override { return blur; }
    void SetMotionBlur(float factor) override { blur = factor; }
    std::int32_t LocalPlayerCar() override { return localCar; }
    kxEntityCamera* MainCamera() override { return camera; }
    kxFont* NameTagFont() override { return nullptr; }
    kxFont* HudFont(std::int32_t) override { return hudFont; }
    kxServerNode* ServerNode() override { return server; }
    bool IsNetworkGame() override { return network; }
    bool Paused() override { return paused; }
    std::vector<kxActivityPoint>* ActivityPoints() override { return &points; }
    void ShowGameMessage(const std::u16string& text, float alpha) override
    {
        message = text;
        messageAlpha = alpha;
    }
    float GameMessageAlpha() override { return messageAlpha; }
    bool FirstObjective(std::u16string& text) override
    {
        if (objectives.empty())
        {
            return false;
        }
        text = objectives.front();
        return true;
    }

    void Respawn(kxPlayer*) override { ++respawns; }
    bool HudVisible() override { return hudVisible; }
    void ClearArrowTargets() override { ++arrowClears; }
    bool ArrowTarget(Vec3& position, Colour& colour) override
    {
        position = arrowAt;
        colour = arrowColour;
        return hasArrow;
    }
    void SetShaderView(const kxCamera& view) override { shaderView = view; }
    bool MiniMap(kxMiniMap& map) override
    {
        map = miniMap;
        return miniMap.background != nullptr;
    }

    std::unique_ptr<kxParticleGroupImpl> halos[4] = {
        std::make_unique<kxParticleGroupImpl>(nullptr, kxParticle::kAdditive),
        std::make_unique<kxParticleGroupImpl>(nullptr, kxParticle::kAdditive),
        std::make_unique<kxParticleGroupImpl>(nullptr, kxParticle::kAdditive),
        std::make_unique<kxParticleGroupImpl>(nullptr, kxParticle::kAdditive)};
    float blur = 1.0f;
    std::int32_t localCar = 0;
    kxEntityCamera* camera = nullptr;
    kxFont* hudFont = nullptr;
    // A client of a network game unless the server node is set too (then the host).
    bool network = false;
    int respawns = 0;
    bool paused = false;
    kxServerNode* server = nullptr;
    std::vector<kxActivityPoint> points;
    std::u16string message;
    float messageAlpha = 0.0f;
    std::vector<std::u16string> objectives;
    bool hudVisible = true;
    int arrowClears = 0;
    bool hasArrow = false;
    Vec3 arrowAt;
    Colour arrowColour;
    // The last view the HUD gave the world's shaders.
    kxCamera shaderView;
    // None until a test sets the background.
    kxMiniMap miniMap;
};

class CarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameEntities = &entities;
        GamePhysics = &physics;
        CarGame = &game;
        for (kxCarType* type : {&coupe, &police})
        {
            type->name = type == &coupe ? u"Coupe" : u"Police";
            type->mass = 1200.0f;
            type->chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
            type->skins.resize(3);
            const float corners[4][2] = {{-8.0f, -15.0f}, {8.0f, -15.0f}, {-8.0f, 15.0f}, {8.0f, 15.0f}};
            for (int w = 0; w < 4; ++w)
            {
                type->wheelPositions[w] = Vec3{corners[w][0], 3.5f, corners[w][1]};
                type->wheelRadii[w] = 3.5f;
            }
            type->headLights = {{Vec3{-6.5f, 7.0f, -22.5f}, {}}, {Vec3{6.5f, 7.0f, -22.5f}, {}}};
            type->brakeLights = {{Vec3{-6.5f, 7.5f, 22.5f}, {}}};
        }
        police.policeLights = {{Vec3{-3.0f, 14.5f, 0.0f}, 4.0f, 0}, {Vec3{3.0f, 14.5f, 0.0f}, 4.0f, 1}};
        camera.SetViewport(IntRect{0, 0, 800, 600});
        camera.SetFov(1.5f);
        camera.Update();
        game.camera = &camera;
    }

    void TearDown() override
    {
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        CarGame = nullptr;
        GamePhysics = nullptr;
        GameEntities = nullptr;
    }

    // A car of the type in the scene, standing `distance` in front of the camera (which looks along +z).
    kxCar* SpawnCar(kxCarType& type, float distance = 200.0f)
    {
        auto* car = new kxCar(&type, 0);
        car->Spawn(Vec3{0.0f, 0.0f, distance}, IdentityQuaternion, ZeroVector, 0);
        return car;
    }

    TestEntityManager entities;
    kxPhysicsWorld physics;
    FakeCarGame game;
    kxEntityCamera camera;
    kxCarType coupe;
    kxCarType police;
};

// A host with one player connected over loopback. What the host queues for the player can be taken back
// as frames before it is sent, or pumped across to the player's node.
class LoopbackHost
{
public:
    struct Frame
    {
        std::int32_t target = 0;
        std::int32_t messageId = 0;
        std::vector<std::uint8_t> payload;
        bool reliable = true;
    };

    LoopbackHost()
    {
        hostNode.AttachServer(&server);
        playerNode.AttachClient(&client);
    }
    ~LoopbackHost()
    {
        client.Disconnect();
        server.Stop();
    }
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    bool Connect()
    {
        return server.Start(u"127.0.0.1", 0, false) && client.Connect(u"127.0.0.1", server.Port()) &&
               Pump([&] { return !server.Peers().empty() && server.Peers()[0]->active; });
    }
    std::int32_t PeerId() const { return server.Peers().empty() ? 0 : server.Peers()[0]->peerId; }
    template <typename Done> bool Pump(Done done)
    {
        for (int i = 0; i < 5000 && !done(); ++i)
        {
            server.Update(0.01f);
            client.Update(0.01f, true);
            platform::SleepMilliseconds(1);
        }
        return done();
    }
    // The frames queued for the player, reliable ones first; the queues are emptied.
    std::vector<Frame> TakeQueued()
    {
        std::vector<Frame> frames;
        if (server.Peers().empty())
        {
            return frames;
        }
        kxNetPeer& peer = *server.Peers()[0];
        for (std::vector<std::uint8_t>* queue : {&peer.reliable, &peer.unreliable})
        {
            for (std::size_t at = 0; at + kFrameHeaderSize <= queue->size();)
            {
                std::int32_t header[3];
                std::memcpy(header, queue->data() + at, sizeof header);
                Frame frame{header[0], header[1], {}, queue == &peer.reliable};
                frame.payload.assign(queue->begin() + static_cast<std::ptrdiff_t>(at) + kFrameHeaderSize,
                                     queue->begin() + static_cast<std::ptrdiff_t>(at) + header[2]);
                frames.push_back(std::move(frame));
                at += static_cast<std::size_t>(header[2]);
            }
            queue->clear();
        }
        return frames;
    }

    kxServerNode hostNode;
    kxNetServer server;
    kxClientNode playerNode;
    kxNetClient client;
};
