#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
kxPhysicsWorld* GamePhysics = nullptr;
