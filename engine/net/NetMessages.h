#pragma once
// The transport's own messages. kxServerMessage and kxConnectMessage carry wide strings and are only ever
// dispatched inside one process (an announcement travels as a fixed datagram instead), so a frame from the
// network that claims either identifier is dropped before dispatch: its bytes would be read as one of
// these records. The one exception: the host's notice of a player reaches a client as 20 bytes (the peer id,
// then 16 bytes nobody reads), which the client turns into the record. kxDisconnectMessage is plain data
// and also travels as a frame. kxDroppedMessage is the transport's own: the host's last frame to a machine
// it drops, which the client takes itself and no handler sees.
#include <cstdint>
#include <string>

#include "engine/core/TypeName.h"

extern const kxTypeName kxServerMessage;
extern const kxTypeName kxConnectMessage;
extern const kxTypeName kxDisconnectMessage;
extern const kxTypeName kxDroppedMessage;

// The host's word that it dropped this machine, empty, sent just before it closes the connection. It goes to
// target 2, which names nothing: a client that does not know the message drops it unread. Only the host
// sends it; the host refuses it from a peer.
constexpr std::int32_t kDroppedTarget = 2;
constexpr auto kDroppedMessageId = static_cast<std::int32_t>(HashTypeName("kxDroppedMessage"));

// What an announcement says about a hosted session.
struct kxServerMessagePayload
{
    std::int32_t gameId = 0;
    std::int32_t sessionId = 0;
    // The announcing host's IPv4 address as "%d.%d.%d.%d", filled by the receiving client.
    std::u16string address;
    std::int32_t port = 0;
    std::u16string sessionName;
    // Laid out by the lobby; the transport copies them unchanged.
    std::uint8_t details[64] = {};
};

constexpr std::int32_t kConnectNoticeSize = 20;

struct kxConnectMessagePayload
{
    std::int32_t peerId = 0;
    std::u16string address;
    // A handler refuses the peer by clearing it.
    bool accepted = true;
};

struct kxDisconnectMessagePayload
{
    std::int32_t peerId = 0;
};
static_assert(sizeof(kxDisconnectMessagePayload) == 4);

// True for the messages whose records hold process-local objects and so may never come off the network.
bool IsLocalOnlyMessage(std::int32_t messageId);

// An announcement datagram, little-endian: int32 game identifier, int32 session identifier, int32 port, the
// session name in 64 bytes (Windows-1252, at most 63 characters, NUL-padded), then the 64 detail bytes.
constexpr int kAnnouncementSize = 140;
void EncodeAnnouncement(const kxServerMessagePayload& message, std::uint8_t (&datagram)[kAnnouncementSize]);
// Reads kAnnouncementSize bytes: everything but the address, which only the receiver knows.
kxServerMessagePayload DecodeAnnouncement(const std::uint8_t* datagram);
