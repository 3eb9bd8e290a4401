#pragma once
// The game-level messages that cars, effects, pedestrians and mission nodes share, with their payloads.
// Only the messages the game session sends are here so far; the rest come with the effects subsystem.
#include <cstdint>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxEntityManager;

// Broadcast when a game is reset; one flag byte: 1 a new mission starts in this session, 0 the game ends.
extern const kxTypeName kxGameReset;
// Query: the receiver writes its world position and rotation into kxOrientationPayload.
extern const kxTypeName kxOrientation;
extern const kxTypeName kxTargetMessage;

struct kxOrientationPayload
{
    kxOrientationPayload();

    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class kxCollisionGeom;

// Query. An entity answering health 0 is not a target; priority 0 is never chosen.
struct kxTargetPayload
{
    kxTargetPayload();

    kxCollisionGeom* geometry = nullptr;
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float radius = 0.0f;
    float priority = 0.0f;
};

// Sends kxOrientation to the entity through the manager; 0 when the identifier is not registered or
// nobody answered.
int SendOrientation(kxEntityManager* manager, std::int32_t entityId, kxOrientationPayload& payload,
                    std::int32_t flags);
