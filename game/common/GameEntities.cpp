#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
kxPhysicsWorld* GamePhysics = nullptr;
kxCollisionGeom* GameWorldGeometry = nullptr;
std::uint8_t TestMode = 0;
bool FixedFieldOfView = false;
