#include "game/common/GameEntities.h"

kxEntityManager* GameEntities = nullptr;
