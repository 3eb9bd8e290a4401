#pragma once
// The client of the game-service web host: form POSTs over HTTP/1.1, one fresh connection per request,
// answered by short texts "<WORD data>" whose data bytes travel dollar-escaped. Owners override OnReply
// and call ReadReplies every frame, which does all the work and never waits: the host's name is looked up
// on a thread of its own, a request goes out once its connection is through (kConnectMilliseconds at most,
// on the replaceable clock), and one call hands on kMaxRepliesPerRead replies at most, the rest waiting for
// the next. Whatever is logged about the replies counts against the service (kxLogSource).
//
// A request replaces the one before once that one has gone out whole (its answer is then no longer read);
// until then the newer ones wait their turn, a few at most. Requests still on their way when the client
// goes are finished on a thread of their own, so a last word to the service ("DestroyHost") is not lost.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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

class kxHostLookup;

class kxGameServiceClient
{
public:
    static constexpr std::uint32_t kConnectMilliseconds = 10000;
    static constexpr int kMaxRepliesPerRead = 32;
    static constexpr std::size_t kMaxWaitingRequests = 8;

    kxGameServiceClient();
    virtual ~kxGameServiceClient();
    kxGameServiceClient(const kxGameServiceClient&) = delete;
    kxGameServiceClient& operator=(const kxGameServiceClient&) = delete;

    // The client's own version takes no action.
    virtual void OnReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size);

    // Remembers the service and begins looking its name up; false when there is no host, or a name that
    // cannot be looked up. Whether it answers shows with the first request.
    bool SetServer(const std::u16string& newHost, int newPort);
    // One form POST on a new connection, sent by ReadReplies once it is through; its answer arrives there.
    void Post(const std::u16string& page, const std::u16string& body);
    void PostEscaped(const std::u16string& page, const void* data, std::int32_t size);
    void CreateHost();
    void DestroyHost();
    void GetHosts();
    // The per-frame step: looks up, connects and sends as far as they have come, then reports the whole
    // replies of the last request's connection, up to the budget.
    void ReadReplies();

    bool HasConnection() const { return socket != platform::net::kInvalidSocket; }
    // A request is on its way: looked up, connecting or sending, or waiting its turn.
    bool Sending() const { return !outgoing.empty() || !waiting.empty(); }

    // The game's fixed identifier, sent as "GameID".
    std::int32_t gameId = 0;

private:
    struct Request
    {
        std::u16string page;
        std::string bytes;
    };

    void CloseConnection();
    // Drops the connection and any unfinished reply: a new request begins.
    void Forget();
    // Connects and sends as far as the lookup and the connection allow, the waiting requests in turn;
    // false once the current request is lost.
    bool Advance();
    void GiveUp(const char* why);
    // Hands what is still to be sent to a thread that finishes it.
    void FinishInBackground();

    platform::net::Socket socket = platform::net::kInvalidSocket;
    std::u16string host;
    int port = 0;
    std::unique_ptr<kxHostLookup> lookup;
    // The bytes of the current request not yet sent, its page, and whether its connect is under way since
    // connectStarted.
    std::string outgoing;
    std::u16string outgoingPage;
    bool connecting = false;
    std::uint32_t connectStarted = 0;
    std::deque<Request> waiting;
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
