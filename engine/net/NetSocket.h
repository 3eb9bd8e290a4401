#pragma once
// Socket operations shared by the game transport's two ends and the game-service client. Addresses are
// IPv4 in network byte order; ports are plain numbers.
#include <cstdint>
#include <string>

#include "platform/net/Socket.h"

constexpr std::uint32_t kNoAddress = platform::net::kAddressNone;

// A dotted quad, else the first IPv4 address the name resolves to; kNoAddress when neither works.
// A name lookup blocks until the resolver answers.
std::uint32_t ResolveHost(const std::u16string& host);

// Stops sending, drains what the peer still had in flight, then closes. True when the close succeeds.
bool CloseSocketGracefully(platform::net::Socket socket);

// A blocking connect, after which the socket is non-blocking with TCP_NODELAY. kInvalidSocket on failure.
platform::net::Socket ConnectTcp(std::uint32_t address, int port);

// A non-blocking socket on a dotted-quad host (empty: every interface). A datagram socket is left unbound
// with broadcasting allowed; a stream socket is bound and listening. kInvalidSocket on failure.
platform::net::Socket CreateServerSocket(const std::u16string& host, int port, platform::net::SocketKind kind);

// "%d.%d.%d.%d" of an address in network byte order.
std::u16string AddressText(std::uint32_t address);
