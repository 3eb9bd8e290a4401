#include "engine/core/Entity.h"

void kxEntity::Destroy(void* /*unused*/)
{
    Delete();
}

bool kxEntity::CanHandle(std::int32_t /*messageId*/) const
{
    return false;
}

int kxEntity::Handle(std::int32_t messageId, void* /*payload*/, std::int32_t size, std::int32_t sender)
{
    // A class without a table of its own takes nothing, and nothing from a peer goes uncounted.
    return sender != 0 ? RefusePeerMessage(this, messageId, size, sender) : 0;
}
