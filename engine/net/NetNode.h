#pragma once
// Message nodes: entity managers whose entities other machines can address. A received frame's target id
// names the node's default handler (0 on the host, 1 on a client) or an entity, and its payload reaches
// that receiver's Handle as a local message would, with the sending peer's id on the host and kHostSender
// on a client, so that receivers can tell a frame from the network (raw bytes) from a local message. Both nodes hand out identifiers from 3 upward; on the host the same counter numbers the peers,
// so a peer id never equals an entity id. A node owns neither its connection nor its default handler.
#include <cstdint>

#include "engine/core/EntityManager.h"

class kxNetClient;
class kxNetServer;

constexpr std::int32_t kServerTarget = 0;
constexpr std::int32_t kClientTarget = 1;
constexpr std::int32_t kFirstNodeId = 3;

class kxClientNode : public kxEntityManager
{
public:
    kxClientNode();
    ~kxClientNode() override;

    std::int32_t NewId() override;
    // Binds node and client to each other; returns the client.
    kxNetClient* AttachClient(kxNetClient* client);
    // One frame to the host at once; send's result, or -1 without a connection.
    int Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size);
    // A frame from the host (sender kHostSender) or the client's own announcement (sender 0): target 1 is
    // the default handler, 0 nobody, any other an entity of this node. Unknown targets are dropped.
    void Dispatch(std::int32_t target, std::int32_t messageId, void* payload, std::int32_t size,
                  std::int32_t sender = kHostSender);

    kxNetClient* connection = nullptr;
};

class kxServerNode : public kxEntityManager
{
public:
    kxServerNode();
    ~kxServerNode() override;

    std::int32_t NewId() override;
    kxNetServer* AttachServer(kxNetServer* server);
    // Queued for the peer, or for every active peer when peerId is 0.
    void Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
              std::int32_t peerId);
    void SendUnreliable(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
                        std::int32_t peerId);
    // A frame from a peer, or one of the transport's own messages: target 0 is the default handler, any
    // other an entity of this node. `sender` is the id of the connection the frame arrived on.
    void Dispatch(std::int32_t target, std::int32_t messageId, void* payload, std::int32_t size,
                  std::int32_t sender);

    kxNetServer* connection = nullptr;
};
