#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/Socket.h"

namespace net = platform::net;

namespace
{

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(Socket, AddressTextAndLookup)
{
    EXPECT_EQ(net::InetAddr("127.0.0.1"), kLoopback);
    EXPECT_EQ(net::InetAddr("not an address"), net::kAddressNone);
    EXPECT_EQ(net::InetAddr(""), net::kAddressNone);
    std::uint32_t found = 0;
    ASSERT_TRUE(net::LookUpHost("localhost", &found));
    EXPECT_EQ(found, kLoopback);
    EXPECT_FALSE(net::LookUpHost("", &found));
}

// A stream pair over loopback: non-blocking receive says "would block", a vanished peer is an error on
// send rather than a SIGPIPE that would end the process.
TEST(Socket, StreamWouldBlockAndVanishedPeer)
{
    const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_NE(listener, net::kInvalidSocket);
    ASSERT_EQ(net::SetReuseAddress(listener, true), 0);
    ASSERT_EQ(net::Bind(listener, kLoopback, 0), 0);
    ASSERT_EQ(net::Listen(listener, 4), 0);
    const int port = net::LocalPort(listener);
    ASSERT_GT(port, 0);

    const net::Socket client = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::Connect(client, kLoopback, port), 0);
    std::uint32_t peerAddress = 0;
    const net::Socket accepted = net::Accept(listener, &peerAddress);
    ASSERT_NE(accepted, net::kInvalidSocket);
    EXPECT_EQ(peerAddress, kLoopback);

    ASSERT_EQ(net::SetNonBlocking(accepted, true), 0);
    char buffer[16];
    EXPECT_EQ(net::Recv(accepted, buffer, sizeof(buffer)), net::kSocketError);
    EXPECT_EQ(net::LastError(), net::SocketError::WouldBlock);

    ASSERT_EQ(net::Send(client, "ping", 4), 4);
    int got = -1;
    for (int i = 0; i < 1000 && got < 0; ++i)
    {
        got = net::Recv(accepted, buffer, sizeof(buffer));
    }
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);

    net::CloseSocket(accepted);
    // The first send may still be taken; a later one meets the reset connection.
    int result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i)
    {
        result = net::Send(client, "gone", 4);
    }
    EXPECT_EQ(result, net::kSocketError);
    EXPECT_EQ(net::LastError(), net::SocketError::Other);
    net::CloseSocket(client);
    net::CloseSocket(listener);
}

// A non-blocking connect to a port nobody listens on fails, and polled again it still fails: the kernel
// reports the refusal once.
TEST(Socket, ARefusedConnectStaysFailedWhenPolledAgain)
{
    const net::Socket closed = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::Bind(closed, kLoopback, 0), 0);
    const int port = net::LocalPort(closed);
    ASSERT_GT(port, 0);

    const net::Socket client = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::SetNonBlocking(client, true), 0);
    if (net::Connect(client, kLoopback, port) == 0)
    {
        FAIL() << "a connect to a port that does not listen went through";
    }
    net::ConnectProgress progress = net::ConnectProgress::Pending;
    // Loopback answers at once; the five seconds are for a machine that stalls the test.
    for (int i = 0; i < 5000 && progress == net::ConnectProgress::Pending; ++i)
    {
        progress = net::PollConnect(client);
        if (progress == net::ConnectProgress::Pending)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(progress, net::ConnectProgress::Failed);
    EXPECT_EQ(net::PollConnect(client), net::ConnectProgress::Failed);
    EXPECT_EQ(net::PollConnect(client), net::ConnectProgress::Failed);
    net::CloseSocket(client);
    net::CloseSocket(closed);
}

TEST(Socket, DatagramCarriesSenderAddress)
{
    const net::Socket receiver = net::OpenSocket(net::SocketKind::Datagram);
    ASSERT_EQ(net::Bind(receiver, net::kAddressAny, 0), 0);
    const int port = net::LocalPort(receiver);
    const net::Socket sender = net::OpenSocket(net::SocketKind::Datagram);
    ASSERT_EQ(net::SendTo(sender, "hello", 5, kLoopback, port), 5);
    char buffer[8];
    std::uint32_t from = 0;
    ASSERT_EQ(net::RecvFrom(receiver, buffer, sizeof(buffer), &from), 5);
    EXPECT_EQ(from, kLoopback);
    net::CloseSocket(sender);
    net::CloseSocket(receiver);
}

} // namespace
