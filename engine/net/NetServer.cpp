#include "engine/net/NetServer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetSocket.h"
#include "platform/core/Clock.h"
#include "platform/core/Rand.h"

namespace net = platform::net;

namespace
{

// A peer whose reliable queue keeps more than this unsent after a flush cannot keep up and is dropped.
constexpr std::size_t kMaxBacklog = 1024;
// A peer that never stops sending must not hold the frame loop: at most this many reads per Update.
constexpr int kMaxServerReceives = 16;

// Connections taken in one Update at most, whatever keeps arriving while they are taken: twice what the
// system's listen queue holds (4096 unless raised). The time budget (kxNetLimits) usually ends it sooner.
constexpr int kMaxAcceptsPerUpdate = 8192;
// Stands for every address where a count or a search takes one (no connection comes from it).
constexpr std::uint32_t kEveryAddress = 0xFFFFFFFFu;

// Lines about a player the host took in count against that player alone; those about any other connection
// against its address, with every stranger's.
kxLogSource LogSourceOf(const kxNetPeer& peer)
{
    return peer.greeted && peer.active ? kxLogSource::AdmittedPeer(peer.peerId, peer.ip)
                                       : kxLogSource::Peer(peer.peerId, peer.ip);
}

} // namespace

// Peers dropped while frames are delivered stay in the list until the outermost operation returns, so a
// handler may drop or stop anything without pulling a buffer from under the frame it is reading.
class kxNetServer::BusyScope
{
public:
    explicit BusyScope(kxNetServer& s) : server(s) { ++server.busy; }
    ~BusyScope()
    {
        if (--server.busy == 0)
        {
            server.EraseRemovedPeers();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    kxNetServer& server;
};

kxNetServer::kxNetServer()
{
    net::Startup();
}

kxNetServer::~kxNetServer()
{
    // Stopping may still report dropped peers to the node; only then is the node unhooked.
    Stop();
    if (node != nullptr && node->connection == this)
    {
        node->connection = nullptr;
    }
}

void kxNetServer::SetBroadcastAddress(const std::u16string& address, int newPort)
{
    broadcastAddress = net::InetAddr(WideToAnsi(address).c_str());
    broadcastPort = newPort;
}

bool kxNetServer::Start(const std::u16string& host, int newPort, bool newAnnounce)
{
    if (listenSocket != net::kInvalidSocket || udpSocket != net::kInvalidSocket)
    {
        Stop();
    }
    port = newPort;
    announce = newAnnounce;
    std::uint32_t product = 1;
    for (int i = 0; i < 4; ++i)
    {
        product *= static_cast<std::uint32_t>(platform::Rand());
    }
    sessionId = static_cast<std::int32_t>(product);
    udpSocket = CreateServerSocket(host, port, net::SocketKind::Datagram);
    announceTimer = 0.0f;
    bytesThisSecond = 0;
    secondTimer = 0.0f;
    listenSocket = CreateServerSocket(host, port, net::SocketKind::Stream);
    if (listenSocket != net::kInvalidSocket && port == 0)
    {
        port = net::LocalPort(listenSocket);
    }
    // Connections taken from the queue are reset when closed until they greet (Admit closes players in turn):
    // each inherits it from here, so a crowd turned over by the thousand costs no call more than its accept
    // and close, and leaves the host no closing connections to keep.
    if (listenSocket != net::kInvalidSocket)
    {
        net::SetLinger(listenSocket, true, 0);
        // A client greets as soon as its connection is through: one that says nothing is left to the system,
        // which queues it only after silentConnectSeconds. A crowd that never speaks then takes no place in the
        // listen queue ahead of a joiner, however slowly this host takes connections (a loaded machine's few
        // frames), but once in that while.
        net::SetAcceptOnFirstBytes(listenSocket, static_cast<int>(std::ceil(limits.silentConnectSeconds)));
    }
    return udpSocket != net::kInvalidSocket && listenSocket != net::kInvalidSocket;
}

kxNetPeer* kxNetServer::FindPeer(std::int32_t peerId) const
{
    for (const auto& peer : peers)
    {
        if (!peer->removed && peer->peerId == peerId)
        {
            return peer.get();
        }
    }
    return nullptr;
}

void kxNetServer::Update(float dt)
{
    // A handler that pumps the server again would move receive buffers under the frame being delivered.
    if (updating)
    {
        return;
    }
    updating = true;
    BusyScope scope(*this);
    if (announce && udpSocket != net::kInvalidSocket)
    {
        announceTimer -= dt;
        if (announceTimer < 0.0f)
        {
            announceTimer = 1.0f;
            Announce();
        }
    }
    LookAtWaiting();
    // The peers first, then the newcomers: a connection accepted in the last Update has had the time
    // between to greet, so newcomers of this one cannot take its place.
    // Indexing, not iterators: handlers may queue to peers and drop them, but only accepting appends.
    for (std::size_t i = 0; i < peers.size(); ++i)
    {
        kxNetPeer& peer = *peers[i];
        if (peer.removed)
        {
            continue;
        }
        const kxLogSourceScope source(LogSourceOf(peer));
        peer.relayBudget = std::min(peer.relayBudget + limits.relayBytesPerSecond * dt, limits.relayBytesPerSecond);
        // The time since the last Update is silence unless bytes came in it: a peer whose bytes arrived
        // while this host spent a long frame elsewhere was not silent.
        peer.silence += dt;
        peer.quiet += dt;
        if (peer.closing)
        {
            continue;
        }
        // A refused peer is heard no more; one that has not greeted is, for its greeting.
        if ((peer.active || (!peer.greeted && !peer.nothingToRead)) && !ReceiveFrames(peer) && !peer.removed)
        {
            if (peer.active)
            {
                DropPeerAndReport(peer);
            }
            else
            {
                RemovePeer(peer);
            }
        }
        if (!peer.removed)
        {
            DropIfSilent(peer);
        }
    }
    // Every waiting connection has been heard once in this Update: an address past its share keeps its
    // newest, and the newcomers find the room that leaves.
    KeepEachAddressToItsShare();
    AcceptPending(dt);
    secondTimer += dt;
    if (secondTimer > 1.0f)
    {
        bytesThisSecond = 0;
        secondTimer = 0.0f;
    }
    Flush();
    updating = false;
}

void kxNetServer::Announce()
{
    kxServerMessagePayload message;
    KX_RECORD_ID_NAME(kxServerMessage);
    if (node != nullptr)
    {
        node->Dispatch(0, kxServerMessage.Id(), &message, sizeof(message), 0);
    }
    // A handler may have stopped the server.
    if (udpSocket == net::kInvalidSocket)
    {
        return;
    }
    message.sessionId = sessionId;
    message.port = port;
    std::uint8_t datagram[kAnnouncementSize];
    EncodeAnnouncement(message, datagram);
    net::SendTo(udpSocket, datagram, sizeof(datagram), broadcastAddress, broadcastPort != 0 ? broadcastPort : port);
}

void kxNetServer::LookAtWaiting()
{
    looked.clear();
    for (const auto& peer : peers)
    {
        peer->nothingToRead = false;
        if (IsWaiting(*peer))
        {
            looked.push_back(peer->socket);
        }
    }
    if (looked.empty())
    {
        return;
    }
    if (readableSize < looked.size())
    {
        readableSize = looked.size() * 2;
        readable = std::make_unique<bool[]>(readableSize);
    }
    // Failing, every waiting connection is read as before.
    if (!net::PollReadable(looked.data(), readable.get(), static_cast<int>(looked.size())))
    {
        return;
    }
    std::size_t at = 0;
    for (const auto& peer : peers)
    {
        if (IsWaiting(*peer))
        {
            peer->nothingToRead = !readable[at++];
        }
    }
}

void kxNetServer::AcceptPending(float updateSeconds)
{
    if (listenSocket == net::kInvalidSocket || node == nullptr)
    {
        return;
    }
    // What the listen queue holds is taken and heard at once: a joiner that waited there has greeted by now
    // and is admitted, and an idle connection costs an accept and, by the room's rule, a close. A crowd past
    // what the budget of time takes waits in the queue for the next Update, in order, so a joiner waits at
    // most the few Updates it takes to turn over the queue ahead of it.
    const std::int64_t frequency = platform::ClockFrequency();
    const std::int64_t start = platform::ClockCounter();
    const double seconds =
        std::min(static_cast<double>(limits.acceptSecondsPerUpdate),
                 std::max(static_cast<double>(limits.acceptSecondsLeast),
                          static_cast<double>(limits.acceptShare) * static_cast<double>(updateSeconds)));
    const std::int64_t budget = std::llround(static_cast<double>(frequency) * seconds);
    for (int taken = 0; taken < kMaxAcceptsPerUpdate && listenSocket != net::kInvalidSocket; ++taken)
    {
        // At least one a frame, whatever the clock says.
        if (taken > 0 && frequency > 0 && platform::ClockCounter() - start >= budget)
        {
            return;
        }
        std::uint32_t address = 0;
        int remotePort = 0;
        const net::Socket s = net::Accept(listenSocket, &address, &remotePort, true);
        if (s == net::kInvalidSocket)
        {
            return;
        }
        const std::int32_t players = CountPlayers();
        if (players >= limits.maxPeers)
        {
            // Closed before anything is kept for it, without reading: a flood of connections costs a socket
            // for a moment.
            ++connectionsRefused;
            const kxLogSourceScope source(kxLogSource::Address(address));
            LogNotice(gLog, "kxNetServer: %d peers connected, the most it takes; refused %s (%d so far)",
                      static_cast<int>(players), AddressText(address).c_str(), connectionsRefused);
            net::CloseSocket(s);
            continue;
        }
        std::int32_t id;
        do
        {
            id = node->NewId();
        } while (std::any_of(peers.begin(), peers.end(), [id](const auto& p) { return p->peerId == id; }));
        auto created = std::make_unique<kxNetPeer>();
        created->socket = s;
        created->peerId = id;
        created->ip = address;
        created->remotePort = remotePort;
        created->own = IsOwn(*created);
        ownClient.taken = ownClient.taken || created->own;
        created->relayBudget = limits.relayBytesPerSecond;
        kxNetPeer& peer = *created;
        peers.push_back(std::move(created));
        ++connectionsAccepted;
        if (IsWaiting(peer))
        {
            NoteWaiting(peer, 1);
        }
        {
            const kxLogSourceScope source(LogSourceOf(peer));
            if (!ReceiveFrames(peer) && !peer.removed)
            {
                if (peer.active)
                {
                    DropPeerAndReport(peer);
                }
                else
                {
                    RemovePeer(peer);
                }
            }
        }
        // A full room lets a connection go for the newcomer. (An address past its share keeps its newest once
        // the next Update has heard them all.)
        if (IsWaiting(peer) && waitingCount > limits.maxWaiting)
        {
            if (kxNetPeer* going = NextToGo())
            {
                CloseForNewcomer(*going);
            }
        }
        // What the room let go is erased at once, so that a crowd turned over in this Update leaves no trail
        // to search; only Update's own delivery scope is open here, and no frame is being read.
        if (busy == 1)
        {
            EraseRemovedPeers();
        }
    }
}

kxNetPeer* kxNetServer::NextToGo() const
{
    // The oldest of the addresses that hold the most: a joiner's one connection outlasts a crowd's many, and
    // among a crowd of one connection each, the oldest goes.
    std::int32_t most = 0;
    for (const auto& held : waitingByAddress)
    {
        most = std::max(most, held.second);
    }
    for (const auto& peer : peers)
    {
        if (IsWaiting(*peer) && CountWaiting(peer->ip) == most)
        {
            return peer.get();
        }
    }
    return nullptr;
}

void kxNetServer::KeepEachAddressToItsShare()
{
    // Oldest first: what an address sent last is kept.
    std::vector<std::pair<std::uint32_t, std::int32_t>> held;
    for (const auto& peer : peers)
    {
        if (!IsWaiting(*peer))
        {
            continue;
        }
        auto found = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == peer->ip; });
        if (found == held.end())
        {
            found = held.insert(held.end(), {peer->ip, 0});
            found->second = CountWaiting(peer->ip);
        }
        if (found->second > limits.maxWaitingPerAddress)
        {
            --found->second;
            CloseForNewcomer(*peer);
        }
    }
}

bool kxNetServer::IsWaiting(const kxNetPeer& peer)
{
    return !peer.removed && !peer.greeted && !peer.own && !peer.closing;
}

std::int32_t kxNetServer::CountWaiting(std::uint32_t address) const
{
    if (address == kEveryAddress)
    {
        return waitingCount;
    }
    const auto found = waitingByAddress.find(address);
    return found != waitingByAddress.end() ? found->second : 0;
}

void kxNetServer::NoteWaiting(const kxNetPeer& peer, std::int32_t change)
{
    waitingCount += change;
    std::int32_t& count = waitingByAddress[peer.ip];
    count += change;
    if (count <= 0)
    {
        waitingByAddress.erase(peer.ip);
    }
}

void kxNetServer::CountAllWaiting()
{
    waitingCount = 0;
    waitingByAddress.clear();
    for (const auto& peer : peers)
    {
        if (IsWaiting(*peer))
        {
            NoteWaiting(*peer, 1);
        }
    }
}

std::int32_t kxNetServer::CountPlayers() const
{
    return static_cast<std::int32_t>(std::count_if(
        peers.begin(), peers.end(), [](const auto& p) { return !p->removed && p->greeted && !p->closing; }));
}

void kxNetServer::CloseForNewcomer(kxNetPeer& peer)
{
    ++connectionsRefused;
    const kxLogSourceScope source(kxLogSource::Address(peer.ip));
    LogNotice(gLog, "kxNetServer: connection %d from %s had not greeted; closed to make room", peer.peerId,
              AddressText(peer.ip).c_str());
    peer.closeAtOnce = true;
    RemovePeer(peer);
}

void kxNetServer::Admit(kxNetPeer& peer)
{
    if (IsWaiting(peer))
    {
        NoteWaiting(peer, -1);
    }
    peer.greeted = true;
    // Written out only for a peer the node hears of: a storm of connections is not worth the text.
    peer.address = AddressText(peer.ip);
    // Nothing is sent to a connection before it greets; from now on it is closed in turn, after what was
    // sent to it.
    net::SetNoDelay(peer.socket, true);
    net::SetLinger(peer.socket, false, 0);
    // Active during the connect message, so a greeting queued by its handler reaches the new player.
    peer.active = true;
    kxConnectMessagePayload message;
    message.peerId = peer.peerId;
    message.address = peer.address;
    message.accepted = true;
    KX_RECORD_ID_NAME(kxConnectMessage);
    node->Dispatch(0, kxConnectMessage.Id(), &message, sizeof(message), peer.peerId);
    if (!peer.removed)
    {
        peer.active = message.accepted;
    }
}

bool kxNetServer::IsOwn(const kxNetPeer& peer) const
{
    // While the client's socket is open nothing else can be bound to its address and port; once it has had its
    // connection, a later one from there (another process binding them) is not it.
    return ownClient.clientPort > 0 && !ownClient.taken && !peer.removed && peer.ip == ownClient.clientAddress &&
           peer.remotePort == ownClient.clientPort;
}

void kxNetServer::SetOwnClient(const kxNetClient& client)
{
    OwnClient ends;
    if (!client.LocalAddress(ends.clientAddress, ends.clientPort))
    {
        return;
    }
    if (ends.clientAddress == ownClient.clientAddress && ends.clientPort == ownClient.clientPort)
    {
        return;
    }
    ownClient = ends;
    for (const auto& peer : peers)
    {
        peer->own = IsOwn(*peer);
        ownClient.taken = ownClient.taken || peer->own;
    }
    CountAllWaiting();
}

bool kxNetServer::IsOwnPeer(std::int32_t peerId) const
{
    const kxNetPeer* peer = FindPeer(peerId);
    return peer != nullptr && peer->own;
}

bool kxNetServer::ReceiveFrames(kxNetPeer& peer)
{
    std::int32_t handled = 0;
    for (int reads = 0;; ++reads)
    {
        // Frames already held go first, as many as one Update takes from a peer.
        kxNetFrame f;
        kxFrameBuffer::Result result = kxFrameBuffer::Result::NeedMore;
        // Past its relay share a peer's frames wait for the next Update.
        while (handled < kMaxFramesPerUpdate && (peer.own || peer.relayBudget >= 0.0f) &&
               (result = peer.buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            ++handled;
            peer.silence = 0.0f;
            if (!peer.greeted && node != nullptr)
            {
                const std::int32_t players = CountPlayers();
                if (players >= limits.maxPeers && !peer.own)
                {
                    ++connectionsRefused;
                    LogNotice(gLog, "kxNetServer: %d peers connected, the most it takes; closed connection %d",
                              static_cast<int>(players), peer.peerId);
                    peer.closeAtOnce = true;
                    return false;
                }
                Admit(peer);
                if (peer.removed || !peer.active)
                {
                    return true;
                }
            }
            if (f.messageId == kKeepAliveMessage)
            {
                continue;
            }
            bytesThisSecond += f.size + kFrameHeaderSize;
            // Admitted in this Update, the peer's lines are its own from here on.
            const kxLogSourceScope source(LogSourceOf(peer));
            if (IsLocalOnlyMessage(f.messageId))
            {
                LogWarning(gLog, "kxNetServer: peer %d sent a local-only message; dropped", peer.peerId);
                continue;
            }
            if (f.messageId == kDroppedMessageId)
            {
                LogWarning(gLog, "kxNetServer: peer %d sent the host's own message; dropped", peer.peerId);
                continue;
            }
            if (node != nullptr)
            {
                // The sender is always the connection's own id: nothing in the frame can choose it.
                const std::uint64_t queuedBefore = queuedBytes;
                node->Dispatch(f.target, f.messageId, const_cast<std::uint8_t*>(f.payload), f.size, peer.peerId);
                peer.relayBudget -= static_cast<float>(queuedBytes - queuedBefore);
            }
            if (peer.removed || !peer.active)
            {
                return true;
            }
        }
        if (result == kxFrameBuffer::Result::BadLength)
        {
            LogWarning(gLog, "kxNetServer: peer %d sent a frame length of %d; closing its connection", peer.peerId,
                       peer.buffer.PendingLength());
            peer.closeAtOnce = true;
            return false;
        }
        // Past its share the peer's bytes are still taken in, up to a full buffer: how much waits shows
        // whether it can be served at all.
        peer.buffer.Compact();
        if (reads >= kMaxServerReceives)
        {
            break;
        }
        peer.buffer.MakeRoom();
        if (peer.buffer.SpaceLeft() == 0)
        {
            break;
        }
        const int received = net::Recv(peer.socket, peer.buffer.Space(), peer.buffer.SpaceLeft());
        if (received == 0)
        {
            LogNotice(gLog, "kxNetServer: peer %d closed its connection", peer.peerId);
            peer.hungUp = true;
            return false;
        }
        if (received < 0)
        {
            if (net::LastError() == net::SocketError::WouldBlock)
            {
                // Nothing held, nothing kept: a quiet peer costs no buffer.
                peer.buffer.Compact();
                break;
            }
            LogNotice(gLog, "kxNetServer: receive from peer %d failed", peer.peerId);
            peer.hungUp = true;
            return false;
        }
        peer.buffer.Commit(received);
        // A player's bytes are it speaking, whole frame or not, taken this Update or left waiting. A connection
        // that has not greeted speaks only with a whole first frame: trickled bytes keep no stranger.
        if (peer.greeted)
        {
            peer.silence = 0.0f;
        }
    }
    // The frames past this Update's share wait for the next; a peer that sends faster than that for long
    // cannot be served.
    const std::int32_t waiting = peer.buffer.WholeFramesWaiting(limits.maxWaitingFrames + 1);
    if (waiting > limits.maxWaitingFrames && !peer.own)
    {
        LogNotice(gLog, "kxNetServer: peer %d has more than %d frames waiting; dropping it", peer.peerId,
                  limits.maxWaitingFrames);
        peer.closeAtOnce = true;
        return false;
    }
    return true;
}

void kxNetServer::DropIfSilent(kxNetPeer& peer)
{
    const float limit = peer.greeted ? limits.idleSeconds : limits.handshakeSeconds;
    // The own client runs in this process: it is quiet only while the host is, and a host that stalled must
    // not lose its own player for it.
    if (peer.silence <= limit || peer.own)
    {
        return;
    }
    LogNotice(gLog, "kxNetServer: peer %d %hs for %.1f s; dropping it", peer.peerId,
              peer.greeted ? "was silent" : "sent no frame", static_cast<double>(peer.silence));
    // A connection that never greeted, or that the connect handler refused, was never its to hear of.
    if (peer.active)
    {
        DropPeerAndReport(peer);
    }
    else
    {
        RemovePeer(peer);
    }
}

std::size_t kxNetServer::HeldBytes() const
{
    std::size_t bytes = peers.capacity() * sizeof(peers[0]);
    for (const auto& peer : peers)
    {
        bytes += sizeof(kxNetPeer) + peer->buffer.Capacity() + peer->reliable.capacity() +
                 peer->unreliable.capacity() + peer->address.capacity() * sizeof(char16_t);
    }
    return bytes;
}

void kxNetServer::Flush()
{
    BusyScope scope(*this);
    for (std::size_t i = 0; i < peers.size(); ++i)
    {
        kxNetPeer& peer = *peers[i];
        if (peer.removed)
        {
            continue;
        }
        // A player hears from the host at least every interval, so it can tell a quiet host from one gone.
        if (!peer.reliable.empty() || !peer.unreliable.empty())
        {
            peer.quiet = 0.0f;
        }
        else if (peer.active && peer.quiet >= kKeepAliveInterval)
        {
            AppendFrame(peer.reliable, kClientTarget, kKeepAliveMessage, nullptr, 0);
            peer.quiet = 0.0f;
        }
        if (!peer.reliable.empty())
        {
            const int result = net::Send(peer.socket, peer.reliable.data(), static_cast<int>(peer.reliable.size()));
            const std::size_t unsent = peer.reliable.size() - (result > 0 ? static_cast<std::size_t>(result) : 0);
            EraseSent(peer, result);
            // The host's own client is in this process: whatever waits for it is taken in its next Update.
            if (unsent > kMaxBacklog && !peer.own && !peer.closing)
            {
                const kxLogSourceScope source(kxLogSource::Peer(peer.peerId, peer.ip));
                LogNotice(gLog, "kxNetServer: peer %d cannot keep up (%d bytes unsent); dropping it", peer.peerId,
                          static_cast<int>(unsent));
                DropPeerAndReport(peer);
                continue;
            }
        }
        if (peer.closing && FinishClosing(peer))
        {
            continue;
        }
        if (peer.unreliable.empty())
        {
            continue;
        }
        // Unreliable frames may be lost, but never torn: after a frame cut by the socket, the peer would
        // read the next bytes as its rest. Behind reliable bytes still waiting they are simply dropped;
        // a cut frame's rest joins the reliable queue.
        if (peer.reliable.empty())
        {
            const int result =
                net::Send(peer.socket, peer.unreliable.data(), static_cast<int>(peer.unreliable.size()));
            const std::size_t sent = result > 0 ? static_cast<std::size_t>(result) : 0;
            if (sent > 0 && sent < peer.unreliable.size())
            {
                std::size_t frameEnd = 0;
                while (frameEnd < sent)
                {
                    frameEnd += static_cast<std::size_t>(LoadLE32(peer.unreliable.data() + frameEnd + 8));
                }
                peer.reliable.assign(peer.unreliable.begin() + static_cast<std::ptrdiff_t>(sent),
                                     peer.unreliable.begin() + static_cast<std::ptrdiff_t>(frameEnd));
            }
        }
        peer.unreliable.clear();
    }
}

void kxNetServer::Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
                       std::int32_t peerId)
{
    Queue(true, target, messageId, payload, size, peerId);
}

void kxNetServer::SendUnreliable(std::int32_t target, std::int32_t messageId, const void* payload,
                                 std::int32_t size, std::int32_t peerId)
{
    Queue(false, target, messageId, payload, size, peerId);
}

void kxNetServer::Queue(bool reliable, std::int32_t target, std::int32_t messageId, const void* payload,
                        std::int32_t size, std::int32_t peerId)
{
    if (size < 0 || size > kMaxFramePayload || (size > 0 && payload == nullptr))
    {
        LogWarning(gLog, "kxNetServer: refused to send a payload of %d bytes", size);
        return;
    }
    for (const auto& peer : peers)
    {
        if (!peer->active || peer->removed || (peerId != 0 && peer->peerId != peerId))
        {
            continue;
        }
        AppendFrame(reliable ? peer->reliable : peer->unreliable, target, messageId, payload, size);
        queuedBytes += static_cast<std::uint64_t>(size + kFrameHeaderSize);
        if (peerId != 0)
        {
            return;
        }
    }
}

bool kxNetServer::DropPeer(std::int32_t peerId)
{
    return DropWith(peerId, &kxNetServer::RemovePeer);
}

bool kxNetServer::DropWith(std::int32_t peerId, void (kxNetServer::*drop)(kxNetPeer&))
{
    kxNetPeer* peer = FindPeer(peerId);
    if (peer == nullptr)
    {
        return false;
    }
    // A peer on its way out goes once its last word has gone, or at the greeting time: the handlers that hear of
    // its drop and drop it again must not cut that word off.
    if (!peer->closing)
    {
        (this->*drop)(*peer);
    }
    if (busy == 0)
    {
        EraseRemovedPeers();
    }
    return true;
}

void kxNetServer::RemovePeer(kxNetPeer& peer)
{
    if (IsWaiting(peer))
    {
        NoteWaiting(peer, -1);
    }
    // Draining a flood before closing would read it all again; a connection that hung up or never greeted
    // has nothing to gain from it.
    if (peer.closeAtOnce || peer.hungUp || !peer.greeted)
    {
        net::CloseSocket(peer.socket);
    }
    else
    {
        CloseSocketGracefully(peer.socket);
    }
    peer.socket = net::kInvalidSocket;
    peer.active = false;
    peer.removed = true;
    // Its memory goes now, even while it stays listed until a delivery returns.
    peer.buffer.Clear();
    std::vector<std::uint8_t>().swap(peer.reliable);
    std::vector<std::uint8_t>().swap(peer.unreliable);
}

void kxNetServer::EraseSent(kxNetPeer& peer, int result)
{
    peer.reliable.erase(peer.reliable.begin(), peer.reliable.begin() + std::max(result, 0));
}

void kxNetServer::CloseTellingDropped(kxNetPeer& peer)
{
    if (!peer.greeted || peer.hungUp || peer.socket == net::kInvalidSocket)
    {
        RemovePeer(peer);
        return;
    }
    // Behind what is queued, so the stream stays whole: a machine stopped now, or reading slowly, reads it
    // before the end of the stream.
    AppendFrame(peer.reliable, kDroppedTarget, kDroppedMessageId, nullptr, 0);
    BeginClosing(peer);
}

void kxNetServer::BeginClosing(kxNetPeer& peer)
{
    if (IsWaiting(peer))
    {
        NoteWaiting(peer, -1);
    }
    peer.closing = true;
    peer.active = false;
    peer.silence = 0.0f;
    // Unreliable frames are not worth keeping a place for.
    std::vector<std::uint8_t>().swap(peer.unreliable);
    // Sent and closed now where the socket takes it all: a storm of turned-away connections costs the Update
    // that took them no more than taking them did, and never its flush.
    if (!peer.reliable.empty())
    {
        EraseSent(peer, net::Send(peer.socket, peer.reliable.data(), static_cast<int>(peer.reliable.size())));
    }
    FinishClosing(peer);
}

bool kxNetServer::CloseOnceSent(std::int32_t peerId)
{
    return DropWith(peerId, &kxNetServer::BeginClosing);
}

bool kxNetServer::DropAndTell(std::int32_t peerId)
{
    return DropWith(peerId, &kxNetServer::CloseTellingDropped);
}

bool kxNetServer::FinishClosing(kxNetPeer& peer)
{
    if (!peer.reliable.empty() && peer.silence <= limits.handshakeSeconds)
    {
        return false;
    }
    // Closed gracefully: the end of the stream follows what was sent.
    RemovePeer(peer);
    return true;
}

void kxNetServer::DropPeerAndReport(kxNetPeer& peer)
{
    const std::int32_t id = peer.peerId;
    CloseTellingDropped(peer);
    kxDisconnectMessagePayload message{id};
    KX_RECORD_ID_NAME(kxDisconnectMessage);
    if (node != nullptr)
    {
        node->Dispatch(0, kxDisconnectMessage.Id(), &message, sizeof(message), id);
    }
}

void kxNetServer::EraseRemovedPeers()
{
    std::erase_if(peers, [](const auto& p) { return p->removed; });
    if (peers.empty())
    {
        peers.shrink_to_fit();
    }
}

void kxNetServer::Stop()
{
    BusyScope scope(*this);
    Flush();
    for (const auto& peer : peers)
    {
        if (!peer->removed)
        {
            RemovePeer(*peer);
        }
    }
    if (listenSocket != net::kInvalidSocket)
    {
        CloseSocketGracefully(listenSocket);
        listenSocket = net::kInvalidSocket;
    }
    if (udpSocket != net::kInvalidSocket)
    {
        CloseSocketGracefully(udpSocket);
        udpSocket = net::kInvalidSocket;
    }
}
