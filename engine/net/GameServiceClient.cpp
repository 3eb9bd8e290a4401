/*
 * Turns form POSTs into bytes, pushes them through a socket that does not block, and cuts the
 * service's answer into replies. Advance moves a request on: Post calls it once for a quick start
 * and ReadReplies on every call, and it resumes from what socket, connecting and outgoing say.
 * Forget ends one request before the next fills outgoing, and its counter tells ReadReplies that
 * the connection changed under its loop. Once outgoing is empty the socket stays open for the
 * answer. FinishInBackground passes unsent requests to a detached thread, which then owns the
 * socket it is given.
 */
#include "engine/net/GameServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetSocket.h"
#include "platform/core/Clock.h"

namespace net = platform::net;

namespace
{

// Gives 0 to 15 for a hex digit and -1 for anything else, which tells DollarUnescape that the "$"
// before it is plain text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::u16string DollarEscape(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string text;
    text.reserve(std::min(kMaxEscapedText, count * 3));
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t b = bytes[i];
        const bool escaped = b < 32 || b > 126 || b == '$';
        // Tested before anything is appended, so an escape is not split: at 1022 characters a
        // plain byte still fits, but an escaped one would make 1025 and ends the loop. The result
        // stands for an unbroken run from the start of the input.
        if (text.size() + (escaped ? 3 : 1) > kMaxEscapedText)
        {
            LogWarning(gLog, "DollarEscape: %d of %d bytes fit; the rest is cut", static_cast<int>(i),
                       static_cast<int>(count));
            break;
        }
        if (escaped)
        {
            // The high four bits come first: byte 10 becomes "$0A", and "$" itself, byte 36,
            // becomes "$24".
            text += u'$';
            text += static_cast<char16_t>(kHex[b >> 4]);
            text += static_cast<char16_t>(kHex[b & 15]);
        }
        else
        {
            text += static_cast<char16_t>(b);
        }
    }
    return text;
}

std::vector<std::uint8_t> DollarUnescape(const char* text, std::size_t length)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < length && out.size() < kMaxUnescapedBytes)
    {
        if (text[i] == '$' && i + 1 < length && text[i + 1] == 'Z')
        {
            break;
        }
        // Both digits must lie inside the text, so a "$" too near the end falls through and is
        // kept as it stands, as is one followed by something other than hex: "$G1" gives three
        // bytes.
        if (text[i] == '$' && i + 2 < length)
        {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                // "$2f" gives 2 * 16 + 15 = 47, one byte for three characters read.
                out.push_back(static_cast<std::uint8_t>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(static_cast<std::uint8_t>(text[i]));
        ++i;
    }
    return out;
}

void kxServiceReplyBuffer::Commit(std::int32_t received)
{
    // A count that is zero, negative or larger than the space left changes nothing, which keeps
    // count within 0 to kSize.
    if (received > 0 && received <= SpaceLeft())
    {
        count += received;
    }
}

// Takes one reply per call; word and data are written only when the result is Reply. From the 14
// bytes "xx<OK a$20b>yz" it gives the word "OK" and the data "a b", takes 12 bytes off and leaves
// "yz". Text ahead of the "<", such as response headers, goes with the reply that follows it.
kxServiceReplyBuffer::Result kxServiceReplyBuffer::Next(std::u16string& word, std::vector<std::uint8_t>& data)
{
    // Each byte widens to one character of the ANSI code page and "<", ">" and the blank only ever come
    // from their own bytes, so the search runs on the bytes. The ">" is looked for after the "<" only.
    const std::uint8_t* begin = bytes.data();
    const std::uint8_t* end = begin + count;
    const std::uint8_t* open = std::find(begin, end, '<');
    const std::uint8_t* close = open == end ? end : std::find(open + 1, end, '>');
    if (close == end)
    {
        return count == kSize ? Result::Full : Result::NeedMore;
    }
    const std::uint8_t* text = open + 1;
    const std::uint8_t* blank = std::find(text, close, ' ');
    word = AnsiToWide(reinterpret_cast<const char*>(text), static_cast<std::int32_t>(blank - text));
    if (blank == close)
    {
        data.clear();
    }
    else
    {
        data = DollarUnescape(reinterpret_cast<const char*>(blank + 1), static_cast<std::size_t>(close - blank - 1));
    }
    const auto taken = static_cast<std::int32_t>(close + 1 - begin);
    // The rest slides to the front, since the search starts there and Space() appends behind
    // count. The two ranges can overlap, hence memmove.
    std::memmove(bytes.data(), bytes.data() + taken, static_cast<std::size_t>(count - taken));
    count -= taken;
    return Result::Reply;
}

bool kxServiceReplyBuffer::HoldsPartialReply() const
{
    // Looks for a "<" alone, so the answer holds only after Next has been called until it found no
    // further whole reply, as ReadReplies does.
    return std::find(bytes.begin(), bytes.begin() + count, '<') != bytes.begin() + count;
}

kxGameServiceClient::kxGameServiceClient()
{
    net::Startup();
}

// The order matters: FinishInBackground first takes the socket of a half-sent request, then
// CloseConnection closes whatever socket is still the client's own.
kxGameServiceClient::~kxGameServiceClient()
{
    FinishInBackground();
    CloseConnection();
}

namespace
{

// Threads now finishing requests, counted over all clients together; the threads lower it
// themselves, so it is atomic.
std::atomic<int> finishers{0};

// Sends every request on a connection of its own, waiting as the frame loop must not: a bounded time for
// each connect and each send.
void FinishRequests(std::uint32_t address, const std::string& name, int port, platform::net::Socket socket,
                    std::vector<std::string> requests)
{
    // A name not yet looked up is looked up here, off the frame loop.
    if (address == kNoAddress && !net::LookUpHost(name.c_str(), &address))
    {
        return;
    }
    for (std::size_t i = 0; i < requests.size(); ++i)
    {
        const std::string& bytes = requests[i];
        if (socket == net::kInvalidSocket)
        {
            socket = ConnectTcp(address, port);
        }
        std::size_t sent = 0;
        // Each request gets at most 1000 passes for connecting and sending together. An idle pass
        // sleeps 10 ms, so a silent service costs about ten seconds before the next request is
        // tried.
        for (int waited = 0; socket != net::kInvalidSocket && sent < bytes.size() && waited < 1000; ++waited)
        {
            const net::ConnectProgress progress = net::PollConnect(socket);
            if (progress == net::ConnectProgress::Failed)
            {
                break;
            }
            const int n = progress == net::ConnectProgress::Connected
                              ? net::Send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                              : -1;
            if (n > 0)
            {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            // The error is looked at only when Send really ran; while the connect is pending, n is
            // -1 without any call behind it.
            if (n < 0 && progress == net::ConnectProgress::Connected && net::LastError() != net::SocketError::WouldBlock)
            {
                break;
            }
            platform::SleepMilliseconds(10);
        }
        if (socket != net::kInvalidSocket)
        {
            CloseSocketGracefully(socket);
            // Makes the next request open a connection of its own. The answers are not read here.
            socket = net::kInvalidSocket;
        }
    }
}

} // namespace

void kxGameServiceClient::FinishInBackground()
{
    std::uint32_t address = kNoAddress;
    // A lookup still pending passes this test: address then stays kNoAddress and the thread looks
    // the name up itself.
    if ((outgoing.empty() && waiting.empty()) || lookup == nullptr ||
        lookup->Poll(address) == kxHostLookup::State::Failed)
    {
        return;
    }
    // The place is taken first and given back if there was none, so two callers cannot both get
    // the last one.
    if (finishers.fetch_add(1) >= kxHostLookup::kMaxRunning)
    {
        finishers.fetch_sub(1);
        LogWarning(gLog, "kxGameServiceClient: too many requests are being finished; %s is lost", outgoingPage.c_str());
        return;
    }
    std::vector<std::string> requests;
    // The current request goes on on its own connection when it has one, from where it stopped.
    const net::Socket current = outgoing.empty() ? net::kInvalidSocket : socket;
    if (!outgoing.empty())
    {
        requests.push_back(outgoing);
        // The thread owns this socket from here on; clearing the member keeps CloseConnection from
        // closing it under the thread.
        socket = net::kInvalidSocket;
    }
    for (const Request& r : waiting)
    {
        requests.push_back(r.bytes);
    }
    outgoing.clear();
    waiting.clear();
    // Everything is captured by value because the client may be gone while the thread still runs.
    std::thread([address, name = WideToAnsi(host), p = port, current, requests = std::move(requests)]() mutable {
        FinishRequests(address, name, p, current, std::move(requests));
        finishers.fetch_sub(1);
    }).detach();
}

void kxGameServiceClient::OnReply(const std::u16string&, const std::uint8_t*, std::int32_t) {}

void kxGameServiceClient::CloseConnection()
{
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
        socket = net::kInvalidSocket;
    }
    // The flag describes the socket just closed; left set, it would make ReadReplies and Advance
    // take the next state for a running connect.
    connecting = false;
}

// Leaves the waiting requests alone, so callers that want them gone clear them too. It empties
// outgoing, hence it must run before the next request's bytes are put there.
void kxGameServiceClient::Forget()
{
    CloseConnection();
    outgoing.clear();
    // The answer of an earlier request can no longer arrive: its unfinished bytes must not prefix this one.
    buffer.Clear();
    // ReadReplies compares this number after each OnReply and stops when it has moved.
    ++request;
}

// Requests for the former service, current and waiting, are discarded, not finished. With an empty
// host lookup stays null, which is how Post knows there is no service.
bool kxGameServiceClient::SetServer(const std::u16string& newHost, int newPort)
{
    host = newHost;
    port = newPort;
    Forget();
    waiting.clear();
    lookup.reset();
    if (host.empty())
    {
        return false;
    }
    lookup = std::make_unique<kxHostLookup>(host);
    std::uint32_t address = 0;
    // A lookup still pending counts as success; Advance asks again for the address when it needs
    // it.
    return lookup->Poll(address) != kxHostLookup::State::Failed;
}

void kxGameServiceClient::Post(const std::u16string& page, const std::u16string& body)
{
    if (lookup == nullptr)
    {
        LogWarning(gLog, "kxGameServiceClient: no service to send %s to", page.c_str());
        return;
    }
    // Put together piece by piece: an escaped body alone may pass the formatter's length limit.
    std::u16string text = FormatWide("POST %s HTTP/1.1\r\n", page.c_str());
    text += FormatWide("Host: %s:%d\r\n", host.c_str(), port);
    text += u"Content-Type: application/x-www-form-urlencoded\r\n";
    // Counted in characters before the text is narrowed, which equals the bytes for ASCII bodies
    // such as DollarEscape makes. "GameID=7" with its line end counts 10.
    text += FormatWide("Content-Length: %d\r\n", static_cast<int>(body.size()));
    text += u"\r\n";
    text += body;
    // The request on its way goes out first; this one waits its turn.
    if (!outgoing.empty())
    {
        // With eight waiting, a ninth pushes out the oldest of them; the request already in
        // outgoing is not touched.
        if (waiting.size() >= kMaxWaitingRequests)
        {
            LogWarning(gLog, "kxGameServiceClient: %d requests wait; %s is dropped", static_cast<int>(waiting.size()),
                       waiting.front().page.c_str());
            waiting.pop_front();
        }
        waiting.push_back(Request{page, WideToAnsi(text)});
        return;
    }
    Forget();
    outgoing = WideToAnsi(text);
    outgoingPage = page;
    // Starts the lookup check or the connect now instead of at the next ReadReplies. A failure has
    // been logged and cleared by GiveUp, so the result is not needed.
    Advance();
}

void kxGameServiceClient::GiveUp(const char* why)
{
    LogWarning(gLog, "kxGameServiceClient: the request for %s is lost: %hs", outgoingPage.c_str(), why);
    Forget();
    // What waits behind it would meet the same service.
    waiting.clear();
}

// True means that nothing was lost, not that everything is sent: it also comes back while the
// lookup, the connect or a full socket holds the request up, and the next call goes on from there.
bool kxGameServiceClient::Advance()
{
    if (outgoing.empty())
    {
        return true;
    }
    if (socket == net::kInvalidSocket)
    {
        std::uint32_t address = 0;
        switch (lookup != nullptr ? lookup->Poll(address) : kxHostLookup::State::Failed)
        {
        case kxHostLookup::State::Pending:
            return true;
        case kxHostLookup::State::Failed:
            GiveUp("the service's host is not known");
            return false;
        case kxHostLookup::State::Found:
            break;
        }
        socket = ConnectTcp(address, port);
        if (socket == net::kInvalidSocket)
        {
            GiveUp("the connection was refused");
            return false;
        }
        connecting = true;
        connectStarted = platform::ClockMilliseconds();
    }
    if (connecting)
    {
        switch (net::PollConnect(socket))
        {
        case net::ConnectProgress::Pending:
            // The limit covers the connect alone; time spent on the lookup before it does not
            // count.
            if (platform::ClockMilliseconds() - connectStarted >= kConnectMilliseconds)
            {
                GiveUp("the service does not answer");
                return false;
            }
            return true;
        case net::ConnectProgress::Failed:
            GiveUp("the connection was refused");
            return false;
        case net::ConnectProgress::Connected:
            connecting = false;
            break;
        }
    }
    const int sent = net::Send(socket, outgoing.data(), static_cast<int>(outgoing.size()));
    // WouldBlock is no failure: the system's send buffer is full and outgoing keeps its bytes for
    // the next call.
    if (sent < 0 && net::LastError() != net::SocketError::WouldBlock)
    {
        GiveUp("sending failed");
        return false;
    }
    if (sent > 0)
    {
        // Send may take only a part. If it takes 120 of 300 bytes, the 180 left stay in outgoing
        // and go first next time.
        outgoing.erase(0, static_cast<std::size_t>(sent));
    }
    // Sent whole: the next request waiting replaces it.
    if (outgoing.empty() && !waiting.empty())
    {
        // Moved out before pop_front destroys the entry, and held in a local because Forget clears
        // outgoing.
        Request next = std::move(waiting.front());
        waiting.pop_front();
        Forget();
        outgoing = std::move(next.bytes);
        outgoingPage = std::move(next.page);
        // Starts the next request's connect in this same call. Each level takes one entry off
        // waiting, so the depth is bounded by kMaxWaitingRequests.
        return Advance();
    }
    return true;
}

void kxGameServiceClient::PostEscaped(const std::u16string& page, const void* data, std::int32_t size)
{
    // Null data or a size of zero or less counts as no bytes, and the body is then just "Data=".
    const auto count = size > 0 && data != nullptr ? static_cast<std::size_t>(size) : 0;
    Post(page, u"Data=" + DollarEscape(static_cast<const std::uint8_t*>(data), count));
}

void kxGameServiceClient::CreateHost()
{
    Post(u"/Game_CreateHost.php", FormatWide("GameID=%d\r\n", gameId));
}

void kxGameServiceClient::DestroyHost()
{
    // The empty body gives a Content-Length of 0. If the client is destroyed soon after, the
    // destructor hands the unsent request to FinishInBackground.
    Post(u"/Game_DestroyHost.php", u"");
}

void kxGameServiceClient::GetHosts()
{
    Post(u"/Game_GetHosts.php", FormatWide("GameID=%d", gameId));
}

void kxGameServiceClient::ReadReplies()
{
    const kxLogSourceScope source(kxLogSource::Service(host));
    if (!Advance() || connecting || socket == net::kInvalidSocket)
    {
        return;
    }
    // Read after Advance, which may itself have begun the next waiting request and raised the
    // number.
    const std::uint32_t current = request;
    std::u16string word;
    std::vector<std::uint8_t> data;
    int replies = 0;
    // Replies already held go first; a service that never stops sending must not hold the frame loop.
    for (int reads = 0; reads <= 16 && socket != net::kInvalidSocket; ++reads)
    {
        kxServiceReplyBuffer::Result result = kxServiceReplyBuffer::Result::NeedMore;
        while (replies < kMaxRepliesPerRead && (result = buffer.Next(word, data)) == kxServiceReplyBuffer::Result::Reply)
        {
            ++replies;
            OnReply(word, data.data(), static_cast<std::int32_t>(data.size()));
            // OnReply has begun another request, so the buffer is cleared and the connection
            // replaced; going on would mix the two requests.
            if (request != current)
            {
                return;
            }
        }
        if (replies >= kMaxRepliesPerRead)
        {
            return;
        }
        // Handled before Recv, which would otherwise be asked for zero bytes and whose zero result
        // would read as the end of the connection.
        if (result == kxServiceReplyBuffer::Result::Full)
        {
            LogWarning(gLog, "kxGameServiceClient: %d bytes without a whole reply; the request is given up",
                       kxServiceReplyBuffer::kSize);
            CloseConnection();
            buffer.Clear();
            return;
        }
        // The seventeenth pass only hands on what the sixteenth Recv brought.
        if (reads == 16)
        {
            return;
        }
        const int received = net::Recv(socket, buffer.Space(), buffer.SpaceLeft());
        if (received < 0 && net::LastError() == net::SocketError::WouldBlock)
        {
            return;
        }
        // Zero is the service closing its side, a negative value here a real error. The whole
        // replies received before it have been handed on by the loop above.
        if (received <= 0)
        {
            if (buffer.HoldsPartialReply())
            {
                LogWarning(gLog, "kxGameServiceClient: the connection ended inside a reply");
            }
            CloseConnection();
            buffer.Clear();
            return;
        }
        buffer.Commit(received);
    }
}
