#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
kxPhysicsWorld* GamePhysics = nullptr;
kxCollisionGeom* GameWorldGeometry = nullptr;
kxCollisionGeom* GameDynamicObjects = nullptr;
kxParameterSet* GameWorldParameters = nullptr;
kxParameterSet* GameParameters = nullptr;
std::uint8_t TestMode = 0;
bool FixedFieldOfView = false;
