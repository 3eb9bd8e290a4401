#pragma once
// What the match and rush tests share: one loaded car type "Coupe" with two skins, the game's entities the
// nodes' own, a fake running game, and the script-parameter list emptied after each test.
#include <gtest/gtest.h>

#include <memory>

#include "game/common/GameEntities.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/vehicles/car/Car.h"
#include "engine/core/TypeName.h"
#include "engine/render/Texture.h"
#include "game/vehicles/cartypes/CarType.h"

// A loaded car type of the name in the global table: two skins, a 1000 kg box body.
inline void AddBoxCarType(const char16_t* name)
{
    auto type = std::make_unique<kxCarType>();
    type->name = name;
    type->id = static_cast<std::int32_t>(HashNameNoCase(name));
    type->skins.resize(2);
    type->mass = 1000.0f;
    type->chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
    type->loaded = true;
    CarTypes.push_back(std::move(type));
}

class ModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddBoxCarType(u"Coupe");
        AddBoxCarType(u"Van");
        GameEntities = &manager;
        ScriptParameters.clear();
    }

    void TearDown() override
    {
        DeleteAll(manager);
        manager.FlushDeletes();
        GameEntities = nullptr;
        CarTypes.clear();
        ScriptParameters.clear();
    }

    template <typename Node>
    Node* Add(Node* node)
    {
        manager.Add(node);
        return node;
    }

    kxCar* Car(std::int32_t handle) { return dynamic_cast<kxCar*>(manager.FindEntity(handle)); }

    TestEntityManager manager;
    MissionGameScope scope;
};
