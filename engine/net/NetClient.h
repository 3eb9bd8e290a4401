#pragma once
// The client end of the game transport: one per machine, the host's included (it connects to itself).
// It either listens for the hosts' UDP announcements (discovery) or holds one TCP connection to a host,
// and hands every received frame to its kxClientNode. Everything runs inside the per-frame Update on the
// main thread and nothing waits: a host name is looked up on a thread of its own and the connect goes on
// in the background, for kConnectSeconds at most (State() and ConnectSecondsLeft() show how it goes);
// frames sent before the connection is through go out once it is.
//
// Connected, it greets the host as soon as the connection is through and sends a keep-alive frame whenever
// it has sent nothing for kKeepAliveSeconds, so that the host can tell a quiet player from a connection that
// is gone; the host does the same the other way, and HostSilence() tells how long the host has been quiet.
// A host that drops this machine says so in its last frame (DroppedByHost).
// It takes kMaxFramesPerUpdate frames from the host in one Update; the rest wait for the next. Discovering,
// it reads every datagram waiting, as far as a budget of time and bytes per Update goes, so that junk at the
// rates a local network carries neither holds the frame nor crowds an announcement out of the socket; junk
// is counted and told in one line a second.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/NetFrame.h"
#include "platform/net/Socket.h"

class kxClientNode;
class kxHostLookup;

class kxNetClient
{
public:
    static constexpr float kKeepAliveSeconds = kKeepAliveInterval;
    // Seconds a connect (the lookup included) may take before it is given up.
    static constexpr float kConnectSeconds = 10.0f;
    // A connect not through after this long is tried again beside it, up to kConnectAttempts at once, past
    // which the oldest gives way: a host whose listen queue a storm keeps full drops most connects it is sent,
    // and the system would try again only after 1, 3 and 7 s. A connect is through once the host's system has
    // taken the greeting sent on it, and one connect greets at a time, so that the host admits one connection
    // of a join however long the link's round trip: a greeting the system has to send again (not taken in the
    // time the round trip gives it) gives way to the next connect whose handshake is done.
    static constexpr float kConnectRetrySeconds = 0.25f;
    static constexpr int kConnectAttempts = 8;
    // What one Update may spend reading datagrams while discovering; each datagram counts at least
    // kDatagramCost bytes, as it does in the socket's buffer.
    static constexpr float kDiscoverySecondsPerUpdate = 0.010f;
    static constexpr std::int32_t kDiscoveryBytesPerUpdate = 4 << 20;
    static constexpr std::int32_t kDatagramCost = 256;
    // The discovery socket's buffer, asked for: what arrives between two Updates waits there.
    static constexpr int kDiscoveryBufferBytes = 4 << 20;
    // Bytes of frames that may wait for the connection to be through.
    static constexpr std::size_t kMaxWaitingBytes = 65536;

    enum class State
    {
        Idle,
        Discovering,
        // Looking the host's name up.
        Resolving,
        Connecting,
        Connected,
        // The last connect was refused, timed out or named no host.
        Failed,
    };

    kxNetClient();
    ~kxNetClient();
    kxNetClient(const kxNetClient&) = delete;
    kxNetClient& operator=(const kxNetClient&) = delete;

    // Binds a UDP socket on the port for announcements; returns bind's result (0 on success). Discovery
    // mode is entered even when binding fails.
    int ListenForServers(int port);
    // Begins connecting; false (logged) when it cannot even begin: no host, or a connect refused at once.
    bool Connect(const std::u16string& host, int port);
    bool Disconnect();
    // The per-frame pump; with `receive` false nothing at all happens.
    void Update(float dt, bool receive);
    // Moves a connect on (the lookup, the connect, its time limit) without sending or receiving anything;
    // true once connected. Update does this first.
    bool AdvanceConnect(float dt);
    // One frame in one send call; returns send's result. Nothing is queued or retried, except that the
    // rest of a frame the socket took only in part goes out first on the next send or Update, so the
    // stream never carries a torn frame.
    int SendFrame(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size);

    bool IsDiscovering() const { return state == State::Discovering; }
    // Connected, or on the way to it.
    bool IsConnected() const { return state == State::Resolving || state == State::Connecting || state == State::Connected; }
    State GetState() const { return state; }
    float ConnectSecondsLeft() const { return connectTimeLeft; }
    // "host:port" of the last connect, and why it failed ("refused", ...), empty unless it did.
    const std::u16string& Target() const { return target; }
    const char* FailureReason() const { return failure; }
    // The port the socket is bound to, or -1.
    int LocalPort() const;
    // This machine's address and port of the connection, once it is through; false before.
    bool LocalAddress(std::uint32_t& address, int& port) const;
    // The host said it dropped this machine; stays so after the connection closed, until the next Connect or
    // Disconnect.
    bool DroppedByHost() const { return droppedByHost; }
    std::int32_t BytesThisSecond() const { return bytesThisSecond; }
    // Seconds of Update's time since the host's last bytes (keep-alives included) while connected. The time
    // of an Update counts before its frames are read, so a long frame of this machine's own in which the host
    // was heard is no silence.
    float HostSilence() const { return hostSilence; }
    // While held, the host's frames wait in order, undelivered, from the next one on (also within the Update
    // that holds them): a machine that has not built yet what they address takes them once it has. The
    // host's bytes are still read as far as the buffer goes, and still tell that it is there; past that, bytes
    // waiting in the socket do, so a full buffer never makes a live host silent. The hold costs no more memory
    // than the buffer: the rest waits in the socket.
    void HoldFrames(bool hold) { held = hold; }

    // Set by the node when it is attached; not owned.
    kxClientNode* node = nullptr;
    // This client's peer id on the host, kept for the lobby.
    std::int32_t peerId = 0;

private:
    void ReceiveAnnouncements();
    // The line about the junk of the last second, if there was any.
    void ReportJunk();
    void ReceiveFrames();
    void CloseConnection(const char* reason);
    void FailConnect(const char* why);
    // Greets the host on each connect that has come through, makes the first whose greeting the host's system
    // has taken the connection (true), and begins another connect when it is time; connects that failed go.
    bool TakeAttemptThatIsThrough(float dt);
    // Resets and closes every connect still under way.
    void CloseAttempts();
    // The socket and everything of the last connection or discovery go.
    void Reset();
    // Sends the rest of a torn frame; true when nothing is left over.
    bool SendPending();

    platform::net::Socket socket = platform::net::kInvalidSocket;
    kxFrameBuffer buffer;
    State state = State::Idle;
    std::unique_ptr<kxHostLookup> lookup;
    std::u16string target;
    int targetPort = 0;
    std::uint32_t targetAddress = 0;
    // The connects under way while connecting, oldest first, and the time since the last one began.
    struct ConnectAttempt
    {
        platform::net::Socket socket = platform::net::kInvalidSocket;
        // Its greeting went to the host.
        bool greeted = false;
        // What its system had sent again before the greeting went.
        int sentAgainBefore = -1;
    };
    std::vector<ConnectAttempt> attempts;
    float sinceConnect = 0.0f;
    bool droppedByHost = false;
    const char* failure = "";
    float connectTimeLeft = 0.0f;
    bool receiving = false;
    bool held = false;
    // Counts connections so a receive loop notices when a handler closed or replaced its connection.
    std::uint32_t generation = 0;
    std::int32_t bytesThisSecond = 0;
    float secondTimer = 0.0f;
    // Seconds since a frame last went to the host.
    float quiet = 0.0f;
    float hostSilence = 0.0f;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> pending;
    // Datagrams read while discovering that were no announcement, since the last line about them.
    std::int32_t junkDatagrams = 0;
    std::int64_t junkBytes = 0;
    std::uint32_t lastJunkFrom = 0;
    float junkTimer = 0.0f;
};
