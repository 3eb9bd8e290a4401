#pragma once
// Traffic lights: each lamp is an extension of its post that blocks or frees one node of car path graph A,
// and lamps are gathered in named groups that give green to one phase at a time. This is a stand-in that
// keeps the groups and lamps the loader makes and cycles nothing; the real traffic lights replace this
// header and its source.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/session/world/ObjectExtension.h"

class kxDynamicObject;
class kxTLGroup;
struct kxPathNode;

class kxTrafficLamp : public kxObjectExtension
{
public:
    enum Light
    {
        kRed,
        kAmber,
        kGreen,
        kLightCount
    };

    // Joins the post's chain; its three lights stand one above the other in front of the post.
    kxTrafficLamp(kxDynamicObject* post, kxPathNode* pathNode);
    // Leaves its group.
    ~kxTrafficLamp() override;

    // The red and green light maps lie at the point, turned by the matrix; a later call replaces them.
    void PlaceDecals(const Vec3& point, const Matrix4& matrix);

    kxDynamicObject* owner;
    kxPathNode* node;
    kxTLGroup* group = nullptr;
    Vec3 lightPositions[kLightCount];
    bool decalsPlaced = false;
    Vec3 decalPoint;
    Matrix4 decalMatrix = IdentityMatrix;
};

class kxTLGroup : public kxEntity
{
    KX_DECLARE_TYPE(kxTLGroup)

public:
    kxTLGroup();
    // Leaves the list of groups; its lamps forget it.
    ~kxTLGroup() override;

    // The phase list has been grown to hold the phase.
    void AddLamp(std::int32_t phase, kxTrafficLamp* lamp);

    std::u16string name;
    std::vector<std::vector<kxTrafficLamp*>> phases;
};

// The groups of this run, found by name; a group made by an earlier load stays.
extern std::vector<kxTLGroup*> TrafficLightGroups;
