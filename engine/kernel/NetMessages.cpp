#include "engine/kernel/NetMessages.h"

const kxTypeName kxServerMessage("kxServerMessage");
const kxTypeName kxConnectMessage("kxConnectMessage");
const kxTypeName kxDisconnectMessage("kxDisconnectMessage");

bool IsLocalOnlyMessage(std::int32_t messageId)
{
    // Compared with the hashes, not the objects: a frame may arrive before any static object is built.
    constexpr auto kServer = static_cast<std::int32_t>(HashTypeName("kxServerMessage"));
    constexpr auto kConnect = static_cast<std::int32_t>(HashTypeName("kxConnectMessage"));
    return messageId == kServer || messageId == kConnect;
}
