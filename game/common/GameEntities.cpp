/*
 * Defines the session's shared pointers and switches; every pointer starts null, so readers must
 * test it before a game or city exists.
 */
#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
kxPhysicsWorld* GamePhysics = nullptr;
kxCollisionGeom* GameWorldGeometry = nullptr;
kxCollisionGeom* GameDynamicObjects = nullptr;
std::vector<std::int32_t>* GameWorldDecals = nullptr;
kxParameterSet* GameWorldParameters = nullptr;
kxParameterSet* GameParameters = nullptr;
std::uint8_t TestMode = 0;
bool FixedFieldOfView = false;
bool BloodEnabled = true;
bool CamEditMode = false;
kxViewRay* GameViewRay = nullptr;
