#pragma once
// The client end of the game transport: one per machine, the host's included (it connects to itself).
// It either listens for the hosts' UDP announcements (discovery) or holds one TCP connection to a host,
// and hands every received frame to its kxClientNode. Everything runs inside the per-frame Update on the
// main thread; only the connect and the host lookup block.
//
// Connected, it greets the host in its first Update and sends a keep-alive frame whenever it has sent
// nothing for kKeepAliveSeconds, so that the host can tell a quiet player from a connection that is gone.
// It takes kMaxFramesPerUpdate frames from the host in one Update; the rest wait for the next.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/NetFrame.h"
#include "platform/net/Socket.h"

class kxClientNode;

class kxNetClient
{
public:
    static constexpr float kKeepAliveSeconds = 2.0f;

    kxNetClient();
    ~kxNetClient();
    kxNetClient(const kxNetClient&) = delete;
    kxNetClient& operator=(const kxNetClient&) = delete;

    // Binds a UDP socket on the port for announcements; returns bind's result (0 on success). Discovery
    // mode is entered even when binding fails.
    int ListenForServers(int port);
    bool Connect(const std::u16string& host, int port);
    bool Disconnect();
    // The per-frame pump; with `receive` false nothing at all happens.
    void Update(float dt, bool receive);
    // One frame in one send call; returns send's result. Nothing is queued or retried, except that the
    // rest of a frame the socket took only in part goes out first on the next send or Update, so the
    // stream never carries a torn frame.
    int SendFrame(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size);

    bool IsDiscovering() const { return discovering; }
    bool IsConnected() const { return socket != platform::net::kInvalidSocket && !discovering; }
    // The port the socket is bound to, or -1.
    int LocalPort() const;
    std::int32_t BytesThisSecond() const { return bytesThisSecond; }

    // Set by the node when it is attached; not owned.
    kxClientNode* node = nullptr;
    // This client's peer id on the host, kept for the lobby.
    std::int32_t peerId = 0;

private:
    void ReceiveAnnouncement();
    void ReceiveFrames();
    void CloseConnection(const char* reason);
    // Sends the rest of a torn frame; true when nothing is left over.
    bool SendPending();

    platform::net::Socket socket = platform::net::kInvalidSocket;
    kxFrameBuffer buffer;
    bool discovering = false;
    bool receiving = false;
    // Counts connections so a receive loop notices when a handler closed or replaced its connection.
    std::uint32_t generation = 0;
    std::int32_t bytesThisSecond = 0;
    float secondTimer = 0.0f;
    // Seconds since a frame last went to the host.
    float quiet = 0.0f;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> pending;
};
