#pragma once
// What the race tests share: the game's entities and a fake running game (network role, local car) of
// the test's own, a car type made in memory, cars standing where the test puts them (no physics: they
// stay there), and a node that names a fixed list of targets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/mission/MissionTestSupport.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/CarType.h"

class RaceCarGame final : public kxCarGame
{
public:
    kxParticleGroupImpl* HaloGroup(Halo) override { return nullptr; }
    float MotionBlur() override { return 1.0f; }
    void SetMotionBlur(float) override {}
    std::int32_t LocalPlayerCar() override { return localCar; }
    kxEntityCamera* MainCamera() override { return camera; }
    kxFont* NameTagFont() override { return nullptr; }
    kxServerNode* ServerNode() override { return nullptr; }
    bool IsNetworkGame() override { return false; }

    std::int32_t localCar = 0;
    kxEntityCamera* camera = nullptr;
};

// Answers every target request with its list.
class TargetSource : public kxTrigger
{
    KX_DECLARE_TYPE(TargetSource)
    KX_DECLARE_HANDLERS(TargetSource, kxTrigger, kxOn<kxGetTriggerTarget, &TargetSource::GetTargets>)

public:
    void GetTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), cars.begin(), cars.end()); }

    std::vector<std::int32_t> cars;
};

class RaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameEntities = &manager;
        CarGame = &carGame;
        coupe.name = u"Coupe";
        coupe.skins.resize(1);
        coupe.mass = 1000.0f;
        coupe.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
    }

    void TearDown() override
    {
        DeleteAll(manager);
        CarGame = nullptr;
        GameEntities = nullptr;
    }

    kxCar* MakeCar(const Vec3& at)
    {
        auto* car = new kxCar(&coupe, 0, true);
        car->Spawn(at, IdentityQuaternion, ZeroVector, 0);
        return car;
    }

    TargetSource* Source(std::vector<std::int32_t> cars)
    {
        auto* source = new TargetSource();
        source->cars = std::move(cars);
        manager.Add(source);
        return source;
    }

    TestEntityManager manager;
    MissionGameScope scope;
    RaceCarGame carGame;
    kxCarType coupe;
};
