#pragma once
// Socket operations shared by the game transport's two ends and the game-service client. Addresses are
// IPv4 in network byte order; ports are plain numbers.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/Socket.h"

constexpr std::uint32_t kNoAddress = platform::net::kAddressNone;

// A dotted quad, else kNoAddress: the forms inet_addr takes. Never asks the resolver.
std::uint32_t NumericAddress(const std::u16string& host);

// A host name looked up on a thread of its own, so that the frame loop never waits on the resolver; a
// dotted quad needs no lookup and is there at once. The object may go before the lookup ends: the thread
// then finishes on its own. A few lookups run at once at most; past them a lookup fails at once.
class kxHostLookup
{
public:
    enum class State
    {
        Pending,
        Found,
        Failed,
    };
    static constexpr int kMaxRunning = 4;

    explicit kxHostLookup(const std::u16string& host);
    ~kxHostLookup();
    kxHostLookup(const kxHostLookup&) = delete;
    kxHostLookup& operator=(const kxHostLookup&) = delete;

    // Never waits; `address` is set once Found.
    State Poll(std::uint32_t& address) const;
    const std::u16string& Host() const { return host; }

    struct Shared;

private:
    std::u16string host;
    std::uint32_t numeric;
    std::shared_ptr<Shared> shared;
};

// Stops sending, drains what the peer still had in flight, then closes. True when the close succeeds.
bool CloseSocketGracefully(platform::net::Socket socket);

// A non-blocking stream socket with TCP_NODELAY whose connect has begun; kInvalidSocket when it failed at
// once. platform::net::PollConnect tells when it is through.
platform::net::Socket ConnectTcp(std::uint32_t address, int port);

// Connections a listening socket keeps waiting for the server to take: the largest value, which the system
// cuts to its own maximum. A storm of connections waits there, in order, while the server's room for them is
// full, and an honest connect behind it is kept rather than refused.
constexpr int kListenBacklog = 2147483647;

// A non-blocking socket on a dotted-quad host (empty: every interface). A datagram socket is left unbound
// with broadcasting allowed; a stream socket is bound and listening. kInvalidSocket on failure.
platform::net::Socket CreateServerSocket(const std::u16string& host, int port, platform::net::SocketKind kind);

// "%d.%d.%d.%d" of an address in network byte order.
std::u16string AddressText(std::uint32_t address);
