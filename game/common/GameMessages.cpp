#include "game/common/GameMessages.h"

#include <atomic>

#include "engine/core/EntityManager.h"

const kxTypeName kxGameReset("kxGameReset");
const kxTypeName kxOrientation("kxOrientation");
const kxTypeName kxTargetMessage("kxTargetMessage");

kxOrientationPayload::kxOrientationPayload()
{
    KX_RECORD_ID_NAME(kxOrientation);
}

kxTargetPayload::kxTargetPayload()
{
    KX_RECORD_ID_NAME(kxTargetMessage);
}

int SendOrientation(kxEntityManager* manager, std::int32_t entityId, kxOrientationPayload& payload,
                    std::int32_t flags)
{
    if (manager == nullptr)
    {
        return 0;
    }
    return manager->HandleById(entityId, kxOrientation, payload, flags);
}
