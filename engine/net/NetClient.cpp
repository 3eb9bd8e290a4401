#include "engine/net/NetClient.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetSocket.h"
#include "platform/core/Clock.h"

namespace net = platform::net;

namespace
{

// A host that never stops sending must not hold the frame loop: at most this many reads per Update.
constexpr int kMaxReceivesPerUpdate = 16;

} // namespace

kxNetClient::kxNetClient()
{
    net::Startup();
}

kxNetClient::~kxNetClient()
{
    if (node != nullptr && node->connection == this)
    {
        node->connection = nullptr;
    }
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
    }
    CloseAttempts();
}

void kxNetClient::CloseAttempts()
{
    for (const ConnectAttempt& attempt : attempts)
    {
        // Reset, so that a host that took it lets it go at once rather than waiting for it to speak.
        net::SetLinger(attempt.socket, true, 0);
        net::CloseSocket(attempt.socket);
    }
    attempts.clear();
}

void kxNetClient::Reset()
{
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
        socket = net::kInvalidSocket;
    }
    lookup.reset();
    CloseAttempts();
    buffer.Clear();
    pending.clear();
    ++generation;
    state = State::Idle;
    hostSilence = 0.0f;
    held = false;
}

int kxNetClient::ListenForServers(int port)
{
    Reset();
    state = State::Discovering;
    socket = net::OpenSocket(net::SocketKind::Datagram);
    if (socket == net::kInvalidSocket)
    {
        return net::kSocketError;
    }
    net::SetNonBlocking(socket, true);
    // A game hosted on this machine holds the port too: both hear the broadcasts.
    net::SetReuseAddress(socket, true);
    net::SetReceiveBufferSize(socket, kDiscoveryBufferBytes);
    junkDatagrams = 0;
    junkBytes = 0;
    junkTimer = 0.0f;
    return net::Bind(socket, net::kAddressAny, port);
}

bool kxNetClient::Connect(const std::u16string& host, int port)
{
    Reset();
    droppedByHost = false;
    failure = "";
    target = FormatWide("%s:%d", host.c_str(), port);
    targetPort = port;
    bytesThisSecond = 0;
    secondTimer = 0.0f;
    connectTimeLeft = kConnectSeconds;
    lookup = std::make_unique<kxHostLookup>(host);
    state = State::Resolving;
    // A dotted quad starts connecting at once, so a refusal the system knows of at once shows here.
    AdvanceConnect(0.0f);
    return state != State::Failed;
}

void kxNetClient::FailConnect(const char* why)
{
    LogWarning(gLog, "kxNetClient: cannot connect to %s: %hs", target.c_str(), why);
    Reset();
    state = State::Failed;
    failure = why;
}

bool kxNetClient::AdvanceConnect(float dt)
{
    if (state == State::Resolving)
    {
        std::uint32_t address = 0;
        switch (lookup->Poll(address))
        {
        case kxHostLookup::State::Pending:
            break;
        case kxHostLookup::State::Failed:
            FailConnect("the host is not known");
            return false;
        case kxHostLookup::State::Found:
            lookup.reset();
            targetAddress = address;
            sinceConnect = 0.0f;
            const net::Socket first = ConnectTcp(address, targetPort);
            if (first == net::kInvalidSocket)
            {
                FailConnect("refused");
                return false;
            }
            attempts.push_back({first});
            state = State::Connecting;
            break;
        }
    }
    if (state == State::Connecting)
    {
        if (TakeAttemptThatIsThrough(dt))
        {
            state = State::Connected;
            LogNotice(gLog, "kxNetClient: connected to %s", target.c_str());
            // The greeting has gone; what was sent before the connection was through follows it.
            quiet = 0.0f;
            SendPending();
            return true;
        }
        if (attempts.empty())
        {
            FailConnect("refused");
            return false;
        }
    }
    if (state != State::Connected)
    {
        connectTimeLeft -= dt;
        if (connectTimeLeft <= 0.0f)
        {
            FailConnect("no answer in time");
        }
        return false;
    }
    return true;
}

bool kxNetClient::TakeAttemptThatIsThrough(float dt)
{
    // One greeting at a time: the host admits every connection whose greeting reaches it, and on a link whose
    // round trip is longer than the retries' spacing several would, each a player of its own. The others wait,
    // their handshakes done, until that greeting is taken or gives way.
    bool greetingWaits = std::any_of(attempts.begin(), attempts.end(), [](const ConnectAttempt& a) { return a.greeted; });
    bool gaveWay = false;
    for (std::size_t i = 0; i < attempts.size(); ++i)
    {
        ConnectAttempt& attempt = attempts[i];
        const net::ConnectProgress progress = net::PollConnect(attempt.socket);
        if (progress == net::ConnectProgress::Pending || (progress == net::ConnectProgress::Connected &&
                                                          !attempt.greeted && greetingWaits))
        {
            continue;
        }
        bool givesWay = progress == net::ConnectProgress::Failed;
        if (!givesWay && !attempt.greeted)
        {
            // The host is greeted at once: it admits a connection whose first frame is there when it takes it
            // from its listen queue, however many idle ones came before.
            frame.clear();
            AppendFrame(frame, kServerTarget, kKeepAliveMessage, nullptr, 0);
            attempt.greeted = net::Send(attempt.socket, frame.data(), static_cast<int>(frame.size())) ==
                              static_cast<int>(frame.size());
            attempt.sentAgainBefore = net::TimesSentAgain(attempt.socket);
            givesWay = !attempt.greeted;
        }
        // Through only once the host's system has the greeting: a handshake the host's full listen queue let
        // fall looks through from here, and yet the host holds nothing of it.
        if (!givesWay && net::UnacknowledgedBytes(attempt.socket) == 0)
        {
            socket = attempt.socket;
            attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(i));
            CloseAttempts();
            return true;
        }
        // A greeting the system had to send again was not taken within the time the link's round trip gives
        // it: the host's system let this handshake fall, and another attempt greets in its place.
        const int sentAgain = net::TimesSentAgain(attempt.socket);
        givesWay = givesWay || (attempt.greeted && attempt.sentAgainBefore >= 0 && sentAgain > attempt.sentAgainBefore);
        if (!givesWay)
        {
            greetingWaits = true;
        }
        else
        {
            gaveWay = gaveWay || progress != net::ConnectProgress::Failed;
            greetingWaits = greetingWaits && !attempt.greeted;
            net::SetLinger(attempt.socket, true, 0);
            net::CloseSocket(attempt.socket);
            attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        }
    }
    if (attempts.empty())
    {
        // A connect that gave way for its greeting is followed by another at once, even before the next is
        // due; the join fails here only when the system refused every connect.
        if (gaveWay)
        {
            sinceConnect = 0.0f;
            const net::Socket retry = ConnectTcp(targetAddress, targetPort);
            if (retry != net::kInvalidSocket)
            {
                attempts.push_back({retry});
            }
        }
        return false;
    }
    sinceConnect += dt;
    if (sinceConnect >= kConnectRetrySeconds)
    {
        sinceConnect = 0.0f;
        // The oldest that has not greeted gives way to a new one: the system would send it again only after
        // seconds. The greeting one keeps its place.
        if (static_cast<int>(attempts.size()) >= kConnectAttempts)
        {
            const auto oldest = std::find_if(attempts.begin(), attempts.end(), [](const ConnectAttempt& a) { return !a.greeted; });
            if (oldest != attempts.end())
            {
                net::SetLinger(oldest->socket, true, 0);
                net::CloseSocket(oldest->socket);
                attempts.erase(oldest);
            }
        }
        const net::Socket retry = ConnectTcp(targetAddress, targetPort);
        if (retry != net::kInvalidSocket)
        {
            attempts.push_back({retry});
        }
    }
    return false;
}

bool kxNetClient::Disconnect()
{
    const bool closed = socket != net::kInvalidSocket && CloseSocketGracefully(socket);
    socket = net::kInvalidSocket;
    Reset();
    droppedByHost = false;
    return closed;
}

int kxNetClient::LocalPort() const
{
    return socket == net::kInvalidSocket ? -1 : net::LocalPort(socket);
}

bool kxNetClient::LocalAddress(std::uint32_t& address, int& port) const
{
    return socket != net::kInvalidSocket && state == State::Connected && net::LocalAddress(socket, &address, &port);
}

void kxNetClient::Update(float dt, bool receive)
{
    if (!receive)
    {
        return;
    }
    if (state == State::Discovering)
    {
        ReceiveAnnouncements();
        junkTimer += dt;
        if (junkTimer >= 1.0f)
        {
            ReportJunk();
            junkTimer = 0.0f;
        }
        return;
    }
    if ((state == State::Resolving || state == State::Connecting) && !AdvanceConnect(dt))
    {
        return;
    }
    if (state == State::Connected && socket != net::kInvalidSocket)
    {
        SendPending();
        quiet += dt;
        if (quiet >= kKeepAliveSeconds)
        {
            SendFrame(kServerTarget, kKeepAliveMessage, nullptr, 0);
        }
        hostSilence += dt;
        ReceiveFrames();
    }
    secondTimer += dt;
    if (secondTimer > 1.0f)
    {
        bytesThisSecond = 0;
        secondTimer = 0.0f;
    }
}

void kxNetClient::ReceiveAnnouncements()
{
    // A stream of junk must not keep a real announcement waiting, nor fill the socket so that the system
    // drops it: everything waiting is read, up to a budget of time and bytes, and what is not an
    // announcement is counted, not logged one by one (it would use up its sender's lines, and the sender
    // may be the host itself).
    const std::int64_t frequency = platform::ClockFrequency();
    const std::int64_t start = platform::ClockCounter();
    const auto timeLimit =
        frequency > 0 ? static_cast<std::int64_t>(static_cast<double>(frequency) * kDiscoverySecondsPerUpdate) : 0;
    std::int64_t bytes = 0;
    while (state == State::Discovering && bytes < kDiscoveryBytesPerUpdate &&
           (timeLimit <= 0 || platform::ClockCounter() - start < timeLimit))
    {
        // One byte more than an announcement, so that a longer datagram shows as such.
        std::uint8_t datagram[kAnnouncementSize + 1];
        std::uint32_t from = 0;
        const int received = net::RecvFrom(socket, datagram, sizeof(datagram), &from);
        if (received < 0)
        {
            return;
        }
        bytes += std::max(received, kDatagramCost);
        if (received != kAnnouncementSize)
        {
            ++junkDatagrams;
            junkBytes += received;
            lastJunkFrom = from;
            continue;
        }
        const kxLogSourceScope source(kxLogSource::Address(from));
        kxServerMessagePayload message = DecodeAnnouncement(datagram);
        message.address = AddressText(from);
        KX_RECORD_ID_NAME(kxServerMessage);
        if (node != nullptr)
        {
            node->Dispatch(1, kxServerMessage.Id(), &message, sizeof(message), 0);
        }
    }
}

void kxNetClient::ReportJunk()
{
    if (junkDatagrams == 0)
    {
        return;
    }
    // One line a second whoever sends, so it needs no sender's allowance.
    LogNotice(gLog, "kxNetClient: ignored %d datagrams (%d KB) that were no announcement, the last from %s",
              junkDatagrams, static_cast<int>(junkBytes / 1024), AddressText(lastJunkFrom).c_str());
    junkDatagrams = 0;
    junkBytes = 0;
}

void kxNetClient::ReceiveFrames()
{
    // A handler that pumps the client again must not move the buffer under the frame being delivered.
    if (receiving)
    {
        return;
    }
    receiving = true;
    const std::uint32_t connection = generation;
    std::int32_t handled = 0;
    for (int reads = 0;; ++reads)
    {
        // Frames already held go first, as many as one Update takes.
        kxNetFrame f;
        kxFrameBuffer::Result result = kxFrameBuffer::Result::NeedMore;
        while (!held && handled < kMaxFramesPerUpdate && (result = buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            ++handled;
            hostSilence = 0.0f;
            if (f.messageId == kKeepAliveMessage)
            {
                continue;
            }
            if (f.messageId == kDroppedMessageId)
            {
                if (f.target == kDroppedTarget && f.size == 0)
                {
                    // Nothing after it counts: the host has let this machine go.
                    droppedByHost = true;
                    CloseConnection("the host dropped this machine");
                    receiving = false;
                    return;
                }
                // The transport's own message comes only as its own frame; nothing else may claim it.
                const kxLogSourceScope source(kxLogSource::Host());
                LogWarning(gLog, "kxNetClient: dropped a frame of %d bytes for target %d with the transport's own message",
                           f.size, f.target);
                continue;
            }
            bytesThisSecond += f.size + kFrameHeaderSize;
            if (f.messageId == static_cast<std::int32_t>(kxConnectMessage.Id()) && f.size == kConnectNoticeSize)
            {
                // The host's notice of a player: its peer id travels, the record is made here.
                kxConnectMessagePayload notice;
                notice.peerId = LoadLE32(f.payload);
                if (node != nullptr)
                {
                    node->Dispatch(f.target, f.messageId, &notice, sizeof notice);
                }
            }
            else if (IsLocalOnlyMessage(f.messageId))
            {
                const kxLogSourceScope source(kxLogSource::Host());
                LogWarning(gLog, "kxNetClient: dropped a frame with a local-only message for target %d", f.target);
                continue;
            }
            else if (node != nullptr)
            {
                node->Dispatch(f.target, f.messageId, const_cast<std::uint8_t*>(f.payload), f.size);
            }
            if (generation != connection)
            {
                receiving = false;
                return;
            }
        }
        if (result == kxFrameBuffer::Result::BadLength)
        {
            const kxLogSourceScope source(kxLogSource::Host());
            LogWarning(gLog, "kxNetClient: frame length %d from the host is impossible", buffer.PendingLength());
            CloseConnection("the stream cannot be resynchronised");
            break;
        }
        buffer.Compact();
        if (handled >= kMaxFramesPerUpdate || reads >= kMaxReceivesPerUpdate)
        {
            break;
        }
        buffer.MakeRoom();
        if (buffer.SpaceLeft() == 0)
        {
            // Held frames fill the buffer; what the host sent since waits in the socket and shows it is there.
            std::uint8_t next = 0;
            if (held && net::Peek(socket, &next, 1) > 0)
            {
                hostSilence = 0.0f;
            }
            break;
        }
        const int received = net::Recv(socket, buffer.Space(), buffer.SpaceLeft());
        const bool ended = received == 0 || (received < 0 && net::LastError() != net::SocketError::WouldBlock);
        if (ended)
        {
            // Frames held undelivered go with the connection, but not the host's word that it dropped this one.
            droppedByHost = droppedByHost || buffer.HoldsFrame(kDroppedTarget, kDroppedMessageId, 0);
        }
        if (received == 0)
        {
            CloseConnection("the host closed the connection");
            break;
        }
        if (received < 0)
        {
            if (ended)
            {
                CloseConnection("receive failed");
            }
            // Nothing held, nothing kept.
            buffer.Compact();
            break;
        }
        buffer.Commit(received);
        hostSilence = 0.0f;
    }
    receiving = false;
}

void kxNetClient::CloseConnection(const char* reason)
{
    LogNotice(gLog, "kxNetClient: closing the connection: %hs", reason);
    Reset();
}

bool kxNetClient::SendPending()
{
    if (pending.empty())
    {
        return true;
    }
    if (state != State::Connected)
    {
        return false;
    }
    const int sent = net::Send(socket, pending.data(), static_cast<int>(pending.size()));
    if (sent > 0)
    {
        pending.erase(pending.begin(), pending.begin() + sent);
        quiet = 0.0f;
    }
    return pending.empty();
}

int kxNetClient::SendFrame(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size)
{
    frame.clear();
    if (!AppendFrame(frame, target, messageId, payload, size))
    {
        LogWarning(gLog, "kxNetClient: refused to send a payload of %d bytes", size);
        return net::kSocketError;
    }
    if (state == State::Resolving || state == State::Connecting)
    {
        // Sent once the connection is through; a connect that never gets there cannot hold unbounded bytes.
        if (pending.size() + frame.size() > kMaxWaitingBytes)
        {
            return net::kSocketError;
        }
        pending.insert(pending.end(), frame.begin(), frame.end());
        return static_cast<int>(frame.size());
    }
    if (state != State::Connected || socket == net::kInvalidSocket)
    {
        return net::kSocketError;
    }
    if (!SendPending())
    {
        return net::kSocketError;
    }
    const int sent = net::Send(socket, frame.data(), static_cast<int>(frame.size()));
    if (sent > 0)
    {
        quiet = 0.0f;
    }
    if (sent > 0 && static_cast<std::size_t>(sent) < frame.size())
    {
        pending.assign(frame.begin() + sent, frame.end());
    }
    return sent;
}
