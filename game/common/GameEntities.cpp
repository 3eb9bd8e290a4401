#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
kxPhysicsWorld* GamePhysics = nullptr;
kxParameterSet* GameWorldParameters = nullptr;
kxParameterSet* GameParameters = nullptr;
