#pragma once
// The client of the game-service web host: form POSTs over HTTP/1.1, one fresh connection per request,
// answered by short texts "<WORD data>" whose data bytes travel dollar-escaped. Owners override OnReply
// and call ReadReplies every frame; nothing here blocks except the connect and the host lookup.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/Socket.h"

// Bytes to text: bytes below 32, above 126 and "$" become "$" and two upper-case hex digits. At most
// kMaxEscapedText characters result; input that would not fit is cut at a whole byte.
constexpr std::size_t kMaxEscapedText = 1024;
std::u16string DollarEscape(const std::uint8_t* bytes, std::size_t count);

// Text (8-bit) to bytes: "$Z" ends the data, "$" and two hex digits of either case is one byte, any other
// character is itself. At most kMaxUnescapedBytes result.
constexpr std::size_t kMaxUnescapedBytes = 1024;
std::vector<std::uint8_t> DollarUnescape(const char* text, std::size_t length);

// Collects the bytes of the service's answers and takes the replies off the front.
class kxServiceReplyBuffer
{
public:
    static constexpr std::int32_t kSize = 16384;

    enum class Result
    {
        Reply,
        NeedMore,
        // The buffer is full and holds no whole reply: nothing more can arrive.
        Full,
    };

    std::uint8_t* Space() { return bytes.data() + count; }
    std::int32_t SpaceLeft() const { return kSize - count; }
    void Commit(std::int32_t received);

    // The text between the first "<" and the next ">": the word up to its first blank, and the data after
    // it, unescaped. Everything up to the ">" leaves the buffer.
    Result Next(std::u16string& word, std::vector<std::uint8_t>& data);
    // True when a "<" has arrived whose ">" has not.
    bool HoldsPartialReply() const;

    void Clear() { count = 0; }
    std::int32_t Count() const { return count; }

private:
    std::array<std::uint8_t, kSize> bytes{};
    std::int32_t count = 0;
};

class kxGameServiceClient
{
public:
    kxGameServiceClient();
    virtual ~kxGameServiceClient();
    kxGameServiceClient(const kxGameServiceClient&) = delete;
    kxGameServiceClient& operator=(const kxGameServiceClient&) = delete;

    // The client's own version takes no action.
    virtual void OnReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size);

    // Remembers the service and checks it is reachable with a connection the next request replaces.
    bool SetServer(const std::u16string& newHost, int newPort);
    // Sends one form POST on a new connection; its answer arrives through ReadReplies.
    void Post(const std::u16string& page, const std::u16string& body);
    void PostEscaped(const std::u16string& page, const void* data, std::int32_t size);
    void CreateHost();
    void DestroyHost();
    void GetHosts();
    // The per-frame receive step: reports every whole reply of the last request's connection.
    void ReadReplies();

    bool HasConnection() const { return socket != platform::net::kInvalidSocket; }

    // The game's fixed identifier, sent as "GameID".
    std::int32_t gameId = 0;

private:
    void CloseConnection();
    // Drops the connection and any unfinished reply and connects anew (the socket shows the outcome);
    // false, logged, when the host does not resolve.
    bool Reconnect();

    platform::net::Socket socket = platform::net::kInvalidSocket;
    std::u16string host;
    int port = 0;
    kxServiceReplyBuffer buffer;
    // Counts requests, so a reply loop notices when OnReply started a new one.
    std::uint32_t request = 0;
};

// A client whose replies go to its owner's OnServiceReply(word, data, size).
template <typename Owner>
class kxGameServiceFor final : public kxGameServiceClient
{
public:
    explicit kxGameServiceFor(Owner& replyTo) : owner(replyTo) {}
    void OnReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size) override
    {
        owner.OnServiceReply(word, data, size);
    }

private:
    Owner& owner;
};
