/*
 * Ties a node to its client or server through a pair of raw pointers and moves frames both ways
 * over that link. Outgoing frames go to the attached connection, and without one they are dropped
 * with a warning. Incoming frames enter through Dispatch, which chooses the default handler or an
 * entity by target id. Both pointers have to change together, since the destructors here follow
 * them to unhook the other side.
 */
#include "engine/net/NetNode.h"

#include "engine/core/Log.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"

kxClientNode::kxClientNode()
{
    nextId = kFirstNodeId;
}

kxClientNode::~kxClientNode()
{
    // Node and connection point at each other; whichever goes first unhooks the other.
    if (connection != nullptr && connection->node == this)
    {
        connection->node = nullptr;
    }
}

std::int32_t kxClientNode::NewId()
{
    // Post-increment, so a new node gives 3, then 4, and stays clear of the reserved targets 0 and
    // 1.
    return nextId++;
}

kxNetClient* kxClientNode::AttachClient(kxNetClient* client)
{
    // Attaching the same client again is harmless: the link cleared here is set again below. A
    // null client just detaches.
    if (connection != nullptr && connection->node == this)
    {
        connection->node = nullptr;
    }
    connection = client;
    if (client != nullptr)
    {
        if (client->node != nullptr && client->node != this)
        {
            // The client's former node must let go too, or it would go on sending through a client
            // that now dispatches elsewhere.
            client->node->connection = nullptr;
        }
        client->node = this;
    }
    return client;
}

int kxClientNode::Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size)
{
    if (connection == nullptr)
    {
        LogWarning(gLog, "kxClientNode: no connection to send on");
        return -1;
    }
    return connection->SendFrame(target, messageId, payload, size);
}

void kxClientNode::Dispatch(std::int32_t target, std::int32_t messageId, void* payload, std::int32_t size,
                            std::int32_t sender)
{
    // Whatever the receivers log about a frame is the host's doing.
    const kxLogSourceScope scope(sender != 0 ? SenderLogSource(sender) : kxLogSource{});
    if (target == kClientTarget)
    {
        if (defaultHandler != nullptr)
        {
            defaultHandler->Handle(messageId, payload, size, sender);
        }
        return;
    }
    if (target == kServerTarget)
    {
        return;
    }
    HandleById(target, messageId, payload, size, sender);
}

kxServerNode::kxServerNode()
{
    nextId = kFirstNodeId;
}

kxServerNode::~kxServerNode()
{
    if (connection != nullptr && connection->node == this)
    {
        // A server that outlives its node finds null here, and then accepts no connections and
        // skips its dispatches.
        connection->node = nullptr;
    }
}

std::int32_t kxServerNode::NewId()
{
    // The server draws peer ids here as well, and draws again while a listed peer holds the
    // number.
    return nextId++;
}

kxNetServer* kxServerNode::AttachServer(kxNetServer* server)
{
    if (connection != nullptr && connection->node == this)
    {
        connection->node = nullptr;
    }
    connection = server;
    if (server != nullptr)
    {
        if (server->node != nullptr && server->node != this)
        {
            server->node->connection = nullptr;
        }
        server->node = this;
    }
    return server;
}

void kxServerNode::Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
                        std::int32_t peerId)
{
    if (connection == nullptr)
    {
        LogWarning(gLog, "kxServerNode: no connection to send on");
        return;
    }
    connection->Send(target, messageId, payload, size, peerId);
}

void kxServerNode::SendUnreliable(std::int32_t target, std::int32_t messageId, const void* payload,
                                  std::int32_t size, std::int32_t peerId)
{
    if (connection == nullptr)
    {
        LogWarning(gLog, "kxServerNode: no connection to send on");
        return;
    }
    // Queued apart from reliable frames: Flush drops these while reliable bytes are still unsent.
    connection->SendUnreliable(target, messageId, payload, size, peerId);
}

void kxServerNode::Dispatch(std::int32_t target, std::int32_t messageId, void* payload, std::int32_t size,
                            std::int32_t sender)
{
    // Whatever the receivers log about a peer's frame or connection is that peer's doing.
    const kxLogSourceScope scope(sender != 0 ? SenderLogSource(sender) : kxLogSource{});
    if (target == kServerTarget)
    {
        if (defaultHandler != nullptr)
        {
            // The payload is writable and the call synchronous: for a connect message the server
            // reads `accepted` back once this returns.
            defaultHandler->Handle(messageId, payload, size, sender);
        }
        return;
    }
    HandleById(target, messageId, payload, size, sender);
}
