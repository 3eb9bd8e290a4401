#pragma once
// The host end of the game transport. It announces the session once a second by UDP broadcast, accepts
// the players' TCP connections (peers), reassembles their frames for its kxServerNode, which passes each
// on with the sending peer's id, and keeps a reliable and an unreliable send queue per peer, flushed at
// the end of every Update. Everything runs inside Update on the main thread.
//
// What peers can make the host do is bounded (kxNetLimits):
// - A connection that sends nothing is not queued for the host until the system has held it for
//   silentConnectSeconds, so a crowd that never speaks holds no place in the listen queue ahead of a joiner but
//   for a moment that seldom, and costs the host next to nothing.
// - A connection becomes a peer, announced to the node with kxConnectMessage, only once it sends its first
//   whole frame (a client greets as soon as its connection is through). Every Update takes what the listen
//   queue holds, as far as a budget of time and number goes, and hears each at once, so a joiner that waited
//   there is admitted as soon as it is taken, however many came before it, and a crowd costs the frame no
//   more than the budget. A connection that has not greeted waits in a room of its own: an address
//   keeps its newest few waiting connections, and when the room is full the oldest connection of the
//   addresses holding the most makes room for the newcomer. A connection that has greeted never goes for a
//   newcomer; past the limit of players newcomers are closed at once. So neither one address nor a crowd
//   of them can keep a player out.
// - Each peer's frames are taken kMaxFramesPerUpdate at a time (the rest wait, up to a full receive
//   buffer, and the peer's socket holds the rest back); a peer with too many frames waiting is dropped,
//   and so is a connection that sends no frame within the handshake time or falls silent for longer than
//   the idle time.
// - What a peer's frames make the host queue for the peers, every copy counted, is its relay traffic: past
//   its share a second, its frames wait, so a peer that floods is slowed and then dropped, never the peers
//   it floods.
// - The host's own client (SetOwnClient), known by the address and port its connection came from, is served
//   whatever it is sent: it is never dropped for a backlog, nor for silence (it is quiet only while this
//   process is).
// - A player the host drops (silent, too slow, sending what it may not) is sent one last frame saying so
//   (kxDroppedMessage) behind what is queued for it, and its connection is closed once that has gone, or
//   after the handshake time: a machine that reads slowly or was stopped still learns it.
// Times are the sums of Update's dt. Lines logged about a peer count against its address (kxLogSource),
// those of a player it admitted against that player alone.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/NetFrame.h"
#include "platform/net/Socket.h"

class kxNetClient;
class kxServerNode;

// Where the announcements go unless the owner says otherwise; port 0 means the game port.
constexpr const char16_t* kDefaultBroadcastAddress = u"255.255.255.255";

struct kxNetLimits
{
    // Players (connections that have greeted) held at once: the most a match takes (32) and a few more.
    std::int32_t maxPeers = 36;
    // Connections held at once that have not greeted yet, and of those from one address.
    std::int32_t maxWaiting = 128;
    std::int32_t maxWaitingPerAddress = 8;
    // Whole frames a peer may have waiting after an Update before it is dropped: a burst of a few thousand
    // input frames waits its turn, a 64 KB buffer full of empty frames does not.
    std::int32_t maxWaitingFrames = 4096;
    // Seconds a new connection has to send its first frame (a client greets once its connection is through).
    float handshakeSeconds = 5.0f;
    // Seconds the system holds a connection that has sent nothing before it hands it to the host all the same
    // (which then lets it go at the handshake time): a crowd that never speaks reaches the host that seldom, in
    // one burst of what it held.
    float silentConnectSeconds = 60.0f;
    // Seconds a peer may send nothing at all (a client sends a keep-alive when it has been quiet).
    float idleSeconds = 10.0f;
    // What one Update may spend taking connections: this share of the Update's time (its dt), at least
    // acceptSecondsLeast (an Update of no time too) and at most acceptSecondsPerUpdate. A crowd at any rate
    // then costs the host a bounded share of its time and no frame more than a sixtieth of a second, and down to
    // a few frames a second (a loaded machine's) it still takes thousands of connections a second, so that a
    // joiner behind a crowd in the listen queue is taken within a second or two. The share is small: the
    // system's own work for the connections taken and closed (their ends, their memory) costs the host's frame
    // about as much again, outside this budget.
    float acceptShare = 0.08f;
    float acceptSecondsLeast = 0.0005f;
    float acceptSecondsPerUpdate = 0.016f;
    // Bytes a peer's frames may make the host queue for the peers in a second (a burst of up to that much
    // at once): far above what a player's choices, chat and shots relay.
    float relayBytesPerSecond = 256.0f * 1024.0f;
};

struct kxNetPeer
{
    platform::net::Socket socket = platform::net::kInvalidSocket;
    std::int32_t peerId = 0;
    // "%d.%d.%d.%d" of `ip`, once it has greeted.
    std::u16string address;
    // The connection's address (network order) and port.
    std::uint32_t ip = 0;
    int remotePort = 0;
    kxFrameBuffer buffer;
    std::vector<std::uint8_t> reliable;
    std::vector<std::uint8_t> unreliable;
    // Only active peers receive and get frames queued.
    bool active = false;
    // Dropped while the server was delivering; erased once the delivery has returned.
    bool removed = false;
    // A whole frame has come: the connection speaks the protocol.
    bool greeted = false;
    // Dropped for what it sent: its socket is closed without reading what it still has in flight.
    bool closeAtOnce = false;
    // Its end closed or failed: nothing sent to it would arrive.
    bool hungUp = false;
    // Waiting to greet, and this Update's look found nothing to read on its socket.
    bool nothingToRead = false;
    // Closed once what is queued for it has gone (CloseOnceSent, or the word that it was dropped): it holds no
    // place, is heard no more and gets nothing more queued.
    bool closing = false;
    // Seconds since the player's last bytes; before it greets, since the connection was accepted.
    float silence = 0.0f;
    // Seconds since a frame last went to it; past kKeepAliveInterval it is sent a keep-alive.
    float quiet = 0.0f;
    // The host's own client over the local connection.
    bool own = false;
    // Bytes its frames may still make the host queue this second; below 0 its frames wait.
    float relayBudget = 0.0f;
};

class kxNetServer
{
public:
    kxNetServer();
    // Stops the server, then releases the peers.
    ~kxNetServer();
    kxNetServer(const kxNetServer&) = delete;
    kxNetServer& operator=(const kxNetServer&) = delete;

    // An empty host listens on every interface; port 0 takes a free port, which Port() then gives.
    bool Start(const std::u16string& host, int port, bool announce);
    void SetAnnounce(bool on) { announce = on; }
    // A dotted quad and a port (0: the game port) for the announcements.
    void SetBroadcastAddress(const std::u16string& address, int port);
    void Update(float dt);
    // Queue one frame for the peer with that id, or for every active peer when it is 0.
    void Send(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
              std::int32_t peerId);
    void SendUnreliable(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size,
                        std::int32_t peerId);
    // Closes and forgets the peer without telling anyone. A peer on its way out already (told it was dropped, or
    // closed once sent) is left to go once what is queued for it has gone. The same holds for DropAndTell and
    // CloseOnceSent.
    bool DropPeer(std::int32_t peerId);
    // Drops the peer as the host's own rules do, without telling the node: the peer is sent the word that it was
    // dropped (kxDroppedMessage) behind what is queued for it, and is closed once that has gone (at the latest
    // after the handshake time), holding no place meanwhile. False when no peer has the id.
    bool DropAndTell(std::int32_t peerId);
    // Sends the peer what is queued for it, then closes it, without telling the node: at once where its socket
    // takes it all, else in the flushes that follow. Meanwhile it holds no place and nothing more is read from
    // it or queued for it; what it does not take goes after the handshake time. False when no peer has the id.
    bool CloseOnceSent(std::int32_t peerId);
    void Stop();
    // This machine's client that plays on this server (ignored until its connection is through): the connection
    // from exactly its address and port, this one and no later one, is the host's own. Any address of this
    // machine with the client's port is not enough: another process can bind that.
    void SetOwnClient(const kxNetClient& client);
    bool IsOwnPeer(std::int32_t peerId) const;
    bool HasOwnClient() const { return ownClient.clientPort > 0; }

    // Addresses the host sent away for good (its player kicked a machine there): kept for as long as the server
    // runs, across every match it serves, for whoever seats the players to refuse.
    void SendAway(std::uint32_t address) { sentAway.insert(address); }
    bool IsSentAway(std::uint32_t address) const { return sentAway.count(address) != 0; }

    int Port() const { return port; }
    std::int32_t SessionId() const { return sessionId; }
    std::int32_t ConnectionsAccepted() const { return connectionsAccepted; }
    // Connections closed at once because the peer limit was reached, or closed later to make room.
    std::int32_t ConnectionsRefused() const { return connectionsRefused; }
    // Bytes of memory the peers hold: their records, receive buffers and send queues.
    std::size_t HeldBytes() const;
    std::int32_t BytesThisSecond() const { return bytesThisSecond; }
    // The peers in order of acceptance. While a handler runs, dropped peers stay listed as removed.
    const std::vector<std::unique_ptr<kxNetPeer>>& Peers() const { return peers; }
    // The first peer with the id that has not been dropped, active or not.
    kxNetPeer* FindPeer(std::int32_t peerId) const;

    // Set by the node when it is attached; not owned.
    kxServerNode* node = nullptr;
    kxNetLimits limits;

private:
    class BusyScope;

    void Announce();
    // Takes and hears the connections the listen queue holds, for the budget of time of an Update of that
    // length; those that have not greeted wait in the room.
    void AcceptPending(float updateSeconds);
    // One look at every waiting connection at once, so that only those with something to read are read.
    void LookAtWaiting();
    // The waiting connection that goes first for a newcomer: the oldest of the addresses holding the most.
    kxNetPeer* NextToGo() const;
    // A connection that has not greeted yet (and is not the host's own).
    static bool IsWaiting(const kxNetPeer& peer);
    // Waiting connections of one address, or of every address (kEveryAddress).
    std::int32_t CountWaiting(std::uint32_t address) const;
    // Keeps the counts of waiting connections as one starts or stops waiting; or counts them all anew.
    void NoteWaiting(const kxNetPeer& peer, std::int32_t change);
    void CountAllWaiting();
    // Closes the oldest waiting connections of every address that holds more than its share.
    void KeepEachAddressToItsShare();
    // Closes a waiting connection for a newcomer.
    void CloseForNewcomer(kxNetPeer& peer);
    // Connections that have greeted and hold a place.
    std::int32_t CountPlayers() const;
    // The first frame came: the node hears of the peer, which it may refuse.
    void Admit(kxNetPeer& peer);
    // Whether the connection comes from the own client's address and port and none has before.
    bool IsOwn(const kxNetPeer& peer) const;
    // False when the peer has to go: it closed, failed, sent a frame that cannot be reassembled or keeps
    // more frames waiting than it may.
    bool ReceiveFrames(kxNetPeer& peer);
    // Drops the peer when it has been quiet too long; never the host's own.
    void DropIfSilent(kxNetPeer& peer);
    // A player it drops gets the word that it was dropped and is closed once that has gone (DropAndTell); a
    // connection that cannot be told (it never greeted, or hung up) is closed at once.
    void CloseTellingDropped(kxNetPeer& peer);
    // The peer holds no place from now on and is closed once its reliable queue has gone or its time is up.
    void BeginClosing(kxNetPeer& peer);
    // Takes what the socket took (send's result) off the reliable queue.
    static void EraseSent(kxNetPeer& peer, int result);
    // Closes a peer of CloseOnceSent once its queue has gone or its time is up; true when it did.
    bool FinishClosing(kxNetPeer& peer);
    void Flush();
    void Queue(bool reliable, std::int32_t target, std::int32_t messageId, const void* payload,
               std::int32_t size, std::int32_t peerId);
    // Closes the peer and takes it out of service; it is erased as soon as no delivery is running.
    void RemovePeer(kxNetPeer& peer);
    // Finds the peer, drops it the given way and erases it unless an Update is walking the peers.
    bool DropWith(std::int32_t peerId, void (kxNetServer::*drop)(kxNetPeer&));
    // RemovePeer, then kxDisconnectMessage to the default handler.
    void DropPeerAndReport(kxNetPeer& peer);
    void EraseRemovedPeers();

    std::int32_t sessionId = 0;
    platform::net::Socket listenSocket = platform::net::kInvalidSocket;
    platform::net::Socket udpSocket = platform::net::kInvalidSocket;
    std::uint32_t broadcastAddress = 0xFFFFFFFFu;
    int broadcastPort = 0;
    float announceTimer = 0.0f;
    int port = 0;
    std::vector<std::unique_ptr<kxNetPeer>> peers;
    // Connections waiting to greet, in all and by address: a crowd turned over in one Update is counted
    // without searching the list for each newcomer.
    std::int32_t waitingCount = 0;
    std::unordered_map<std::uint32_t, std::int32_t> waitingByAddress;
    // LookAtWaiting's lists, kept from Update to Update.
    std::vector<platform::net::Socket> looked;
    std::unique_ptr<bool[]> readable;
    std::size_t readableSize = 0;
    bool announce = false;
    std::int32_t bytesThisSecond = 0;
    float secondTimer = 0.0f;
    std::int32_t connectionsAccepted = 0;
    std::int32_t connectionsRefused = 0;
    std::unordered_set<std::uint32_t> sentAway;
    // Bytes queued for peers in this run: what a delivery added shows what its frame cost.
    std::uint64_t queuedBytes = 0;
    // The address and port of the host's own client's end of its connection, as the client sees them;
    // `taken` once a connection matched them.
    struct OwnClient
    {
        std::uint32_t clientAddress = 0;
        int clientPort = 0;
        bool taken = false;
    } ownClient;
    int busy = 0;
    bool updating = false;
};
