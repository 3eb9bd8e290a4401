#include "engine/net/GameServiceClient.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetSocket.h"

namespace net = platform::net;

namespace
{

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
        if (text.size() + (escaped ? 3 : 1) > kMaxEscapedText)
        {
            LogWarning(gLog, "DollarEscape: %d of %d bytes fit; the rest is cut", static_cast<int>(i),
                       static_cast<int>(count));
            break;
        }
        if (escaped)
        {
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
        if (text[i] == '$' && i + 2 < length)
        {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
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
    if (received > 0 && received <= SpaceLeft())
    {
        count += received;
    }
}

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
    std::memmove(bytes.data(), bytes.data() + taken, static_cast<std::size_t>(count - taken));
    count -= taken;
    return Result::Reply;
}

bool kxServiceReplyBuffer::HoldsPartialReply() const
{
    return std::find(bytes.begin(), bytes.begin() + count, '<') != bytes.begin() + count;
}

kxGameServiceClient::kxGameServiceClient()
{
    net::Startup();
}

kxGameServiceClient::~kxGameServiceClient()
{
    CloseConnection();
}

void kxGameServiceClient::OnReply(const std::u16string&, const std::uint8_t*, std::int32_t) {}

void kxGameServiceClient::CloseConnection()
{
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
        socket = net::kInvalidSocket;
    }
}

bool kxGameServiceClient::Reconnect()
{
    CloseConnection();
    // The answer of an earlier request can no longer arrive: its unfinished bytes must not prefix this one.
    buffer.Clear();
    ++request;
    const std::uint32_t address = ResolveHost(host);
    if (address == kNoAddress)
    {
        LogWarning(gLog, "kxGameServiceClient: cannot resolve %s", host.c_str());
        return false;
    }
    socket = ConnectTcp(address, port);
    return true;
}

bool kxGameServiceClient::SetServer(const std::u16string& newHost, int newPort)
{
    host = newHost;
    port = newPort;
    return Reconnect() && socket != net::kInvalidSocket;
}

void kxGameServiceClient::Post(const std::u16string& page, const std::u16string& body)
{
    if (!Reconnect())
    {
        return;
    }
    if (socket == net::kInvalidSocket)
    {
        LogWarning(gLog, "kxGameServiceClient: cannot connect to %s:%d", host.c_str(), port);
        return;
    }
    // Put together piece by piece: an escaped body alone may pass the formatter's length limit.
    std::u16string text = FormatWide("POST %s HTTP/1.1\r\n", page.c_str());
    text += FormatWide("Host: %s:%d\r\n", host.c_str(), port);
    text += u"Content-Type: application/x-www-form-urlencoded\r\n";
    text += FormatWide("Content-Length: %d\r\n", static_cast<int>(body.size()));
    text += u"\r\n";
    text += body;
    const std::string narrow = WideToAnsi(text);
    const int sent = net::Send(socket, narrow.data(), static_cast<int>(narrow.size()));
    if (sent != static_cast<int>(narrow.size()))
    {
        LogWarning(gLog, "kxGameServiceClient: the request for %s was not sent whole", page.c_str());
    }
}

void kxGameServiceClient::PostEscaped(const std::u16string& page, const void* data, std::int32_t size)
{
    const auto count = size > 0 && data != nullptr ? static_cast<std::size_t>(size) : 0;
    Post(page, u"Data=" + DollarEscape(static_cast<const std::uint8_t*>(data), count));
}

void kxGameServiceClient::CreateHost()
{
    Post(u"/Game_CreateHost.php", FormatWide("GameID=%d\r\n", gameId));
}

void kxGameServiceClient::DestroyHost()
{
    Post(u"/Game_DestroyHost.php", u"");
}

void kxGameServiceClient::GetHosts()
{
    Post(u"/Game_GetHosts.php", FormatWide("GameID=%d", gameId));
}

void kxGameServiceClient::ReadReplies()
{
    const std::uint32_t current = request;
    std::u16string word;
    std::vector<std::uint8_t> data;
    // A service that never stops sending must not hold the frame loop.
    for (int reads = 0; reads < 16 && socket != net::kInvalidSocket; ++reads)
    {
        const int received = net::Recv(socket, buffer.Space(), buffer.SpaceLeft());
        if (received < 0 && net::LastError() == net::SocketError::WouldBlock)
        {
            return;
        }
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
        kxServiceReplyBuffer::Result result;
        while ((result = buffer.Next(word, data)) == kxServiceReplyBuffer::Result::Reply)
        {
            OnReply(word, data.data(), static_cast<std::int32_t>(data.size()));
            if (request != current)
            {
                return;
            }
        }
        if (result == kxServiceReplyBuffer::Result::Full)
        {
            LogWarning(gLog, "kxGameServiceClient: %d bytes without a whole reply; the request is given up",
                       kxServiceReplyBuffer::kSize);
            CloseConnection();
            buffer.Clear();
            return;
        }
    }
}
