#include "engine/net/NetMessages.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/WideString.h"

const kxTypeName kxServerMessage("kxServerMessage");
const kxTypeName kxConnectMessage("kxConnectMessage");
const kxTypeName kxDisconnectMessage("kxDisconnectMessage");
const kxTypeName kxDroppedMessage("kxDroppedMessage");

bool IsLocalOnlyMessage(std::int32_t messageId)
{
    // Compared with the hashes, not the objects: a frame may arrive before any static object is built.
    constexpr auto kServer = static_cast<std::int32_t>(HashTypeName("kxServerMessage"));
    constexpr auto kConnect = static_cast<std::int32_t>(HashTypeName("kxConnectMessage"));
    // A mission node's sound request carries a channel pointer.
    constexpr auto kTriggerSound = static_cast<std::int32_t>(HashTypeName("kxGetTriggerSound"));
    // A script pedestrian's command carries an animation pointer.
    constexpr auto kPedScript = static_cast<std::int32_t>(HashTypeName("kxPedScript"));
    // A taxi passenger's greeting to its drop-off carries the lists the drop-off fills.
    constexpr auto kAddPassenger = static_cast<std::int32_t>(HashTypeName("kxAddPassenger"));
    return messageId == kServer || messageId == kConnect || messageId == kTriggerSound || messageId == kPedScript ||
           messageId == kAddPassenger;
}

void EncodeAnnouncement(const kxServerMessagePayload& message, std::uint8_t (&datagram)[kAnnouncementSize])
{
    std::memset(datagram, 0, sizeof(datagram));
    StoreLE32(datagram, message.gameId);
    StoreLE32(datagram + 4, message.sessionId);
    StoreLE32(datagram + 8, message.port);
    const std::string name = WideToAnsi(message.sessionName);
    std::memcpy(datagram + 12, name.data(), std::min<std::size_t>(name.size(), 63));
    std::memcpy(datagram + 76, message.details, sizeof(message.details));
}

kxServerMessagePayload DecodeAnnouncement(const std::uint8_t* datagram)
{
    kxServerMessagePayload message;
    message.gameId = LoadLE32(datagram);
    message.sessionId = LoadLE32(datagram + 4);
    message.port = LoadLE32(datagram + 8);
    const char* name = reinterpret_cast<const char*>(datagram + 12);
    message.sessionName = AnsiToWide(name, static_cast<std::int32_t>(strnlen(name, 64)));
    std::memcpy(message.details, datagram + 76, sizeof(message.details));
    return message;
}
