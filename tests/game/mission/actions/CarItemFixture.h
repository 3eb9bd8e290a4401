#pragma once
// What the give-item, compare and control-item tests share: cars of a plain type in the test's registry,
// nodes that answer target requests with a fixed list, and the item pools emptied after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/effects/projectiles/Missile.h"
#include "game/mission/MissionTestSupport.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "support/CarItemPools.h"
#include "support/Pools.h"

// Answers a target request with its list.
class ListNode : public kxTrigger
{
    KX_DECLARE_TYPE(ListNode)
    KX_DECLARE_HANDLERS(ListNode, kxTrigger, kxOn<kxGetTriggerTarget, &ListNode::OnTargets>)

public:
    explicit ListNode(std::vector<std::int32_t> answer = {}) : handles(std::move(answer)) {}
    void OnTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), handles.begin(), handles.end()); }

    std::vector<std::int32_t> handles;
};

class CarItemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        type.name = u"Coupe";
        type.skins.resize(1);
        type.mass = 1000.0f;
        type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
        type.rocketLaunchers = {{Vec3{-8.0f, 12.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f}}};
        GameEntities = &manager;
    }

    void TearDown() override
    {
        DeleteAll(manager);
        GameEntities = nullptr;
        EmptyCarItemPools();
        EmptyPool(MissileFreeList);
    }

    kxCar* NewCar()
    {
        auto* car = new kxCar(&type, 0);
        car->Spawn(Vec3{0.0f, 0.0f, 100.0f * static_cast<float>(manager.entities.size())}, IdentityQuaternion,
                   ZeroVector, 0);
        return car;
    }

    template <class Node, typename... Args> Node* Add(Args&&... args)
    {
        auto* node = new Node(std::forward<Args>(args)...);
        manager.Add(node);
        return node;
    }

    kxDriver* Drive(kxCar* car)
    {
        auto* slot = Add<kxPlayer>();
        auto* driver = new kxDriver();
        driver->SetPlayer(slot);
        driver->SetCar(car);
        driver->Register(0);
        return driver;
    }

    static std::string WeaponName(const kxCar* car)
    {
        std::u16string name;
        if (car->weapon != nullptr)
        {
            car->weapon->GetTypeName(name);
        }
        return std::string(name.begin(), name.end());
    }

    // The node read from a script of the data version, beside a dummy node that its references may name
    // (index 1); null when the script does not read.
    template <class Node> Node* ReadNode(const kxScriptNode& node, std::int32_t version)
    {
        kxScript script;
        script.version = version;
        script.nodes = {node, ScriptNode("kxDummyTrigger")};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        return ReadScript(manager, script, roots) ? NodeAt<Node>(manager, roots[0]) : nullptr;
    }

    void Trigger(kxTrigger* node, std::int32_t subject) { manager.HandleById(node->id, kxTriggerMessage, subject); }

    TestEntityManager manager;
    kxCarType type;
    std::vector<std::string> log;
};
