/*
 * Runs the game service client against a small HTTP host on loopback, then checks its escaping and
 * reply-splitting helpers directly. Client and host share one thread, so each wait has to pump
 * client.ReadReplies(), which moves the request out and brings replies in. A test usually makes a
 * client call, takes the request, writes reply bytes and waits for them to be reported. That order
 * matters: Write uses the connection that TakeRequest accepted, and accepting another closes the
 * one before. Reported replies collect in RecordingClient::replies, where they are compared by
 * word and unescaped bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "engine/core/WideString.h"
#include "engine/net/GameServiceClient.h"

namespace net = platform::net;
using nettest::kLoopback;

namespace
{

// A stand-in for the web host: takes one connection at a time, reads a whole request and answers with
// whatever bytes the test gives, in as many writes as it likes.
class StandInService
{
public:
    StandInService()
    {
        listener = net::OpenSocket(net::SocketKind::Stream);
        net::SetReuseAddress(listener, true);
        // Port 0 lets the system pick a free port, so the number is known only after the bind and
        // LocalPort has to come later.
        net::Bind(listener, kLoopback, 0);
        net::Listen(listener, 8);
        // Accept is polled on the thread that also runs the client, so it must return at once when
        // nobody is waiting; blocking here would stop the client from being pumped.
        net::SetNonBlocking(listener, true);
        port = net::LocalPort(listener);
    }
    ~StandInService()
    {
        CloseConnection();
        net::CloseSocket(listener);
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Takes the next connection without reading from it; `pump` runs the client meanwhile.
    bool Accept(const std::function<void()>& pump)
    {
        // One connection is held at a time. Closing it first keeps its handle from being
        // overwritten while still open.
        CloseConnection();
        return nettest::PumpUntil(pump, [&] { return (connection = net::Accept(listener)) != net::kInvalidSocket; });
    }

    // The next request, headers and Content-Length body; empty when none arrived. The client sends it
    // from its per-frame step, which `pump` runs.
    std::string TakeRequest(const std::function<void()>& pump)
    {
        if (!Accept(pump))
        {
            return {};
        }
        net::SetNonBlocking(connection, true);
        std::string request;
        nettest::PumpUntil(
            [&] {
                pump();
                char chunk[2048];
                // A result of zero or less adds nothing and polling goes on. A request that stalls
                // is therefore returned as far as it got when PumpUntil gives up, not as an empty
                // string.
                const int n = net::Recv(connection, chunk, sizeof(chunk));
                if (n > 0)
                {
                    request.append(chunk, static_cast<std::size_t>(n));
                }
            },
            [&] { return Complete(request); });
        return request;
    }

    // Needs a connection taken earlier by Accept or TakeRequest. A short send marks the test as
    // failed, but ASSERT_EQ returns from Write alone, so the calling test carries on.
    void Write(const std::string& bytes) { ASSERT_EQ(net::Send(connection, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size())); }

    void CloseConnection()
    {
        if (connection != net::kInvalidSocket)
        {
            net::CloseSocket(connection);
            connection = net::kInvalidSocket;
        }
    }

    int port = 0;

private:
    // Whole means that the blank line has arrived and at least Content-Length bytes follow its
    // four characters; without that header the body counts as empty. For "Content-Length: 8" the
    // number starts 16 characters into the match, and the request is complete at end + 4 + 8
    // bytes.
    static bool Complete(const std::string& request)
    {
        const auto end = request.find("\r\n\r\n");
        if (end == std::string::npos)
        {
            return false;
        }
        const auto at = request.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
        return request.size() >= end + 4 + length;
    }

    net::Socket listener = net::kInvalidSocket;
    net::Socket connection = net::kInvalidSocket;
};

struct Reply
{
    std::u16string word;
    std::vector<std::uint8_t> data;
};

class RecordingClient : public kxGameServiceClient
{
public:
    void OnReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size) override
    {
        // The bytes are copied and stored before the hook runs, so a hook that starts another
        // request finds this reply already recorded.
        replies.push_back({word, std::vector<std::uint8_t>(data, data + size)});
        if (onReply)
        {
            onReply();
        }
    }
    std::vector<Reply> replies;
    std::function<void()> onReply;
};

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class GameServiceClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.SetServer(u"127.0.0.1", service.port));
        client.gameId = 7;
    }

    std::string TakeRequest()
    {
        return service.TakeRequest([&] { client.ReadReplies(); });
    }

    bool WaitForReplies(std::size_t count)
    {
        return nettest::PumpUntil([&] { client.ReadReplies(); }, [&] { return client.replies.size() >= count; });
    }

    // Declared before the client so that it is listening, with its port known, when SetUp runs,
    // and so that it is destroyed after the client.
    StandInService service;
    RecordingClient client;
};

TEST_F(GameServiceClientTest, RequestsAreFormPostsWithCountedBodies)
{
    const std::string head = "Host: 127.0.0.1:" + std::to_string(service.port) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    // One plain byte and three that need escaping: "Data=" is 5 characters, 'a' is 1 and each
    // escape is 3, which gives the expected length of 15. The count of 10 for CreateHost includes
    // the line break after "GameID=7".
    const std::uint8_t record[] = {'a', 0, '$', 255};
    const struct
    {
        std::function<void()> send;
        std::string expected;
    } cases[] = {
        {[&] { client.CreateHost(); },
         "POST /Game_CreateHost.php HTTP/1.1\r\n" + head + "Content-Length: 10\r\n\r\nGameID=7\r\n"},
        {[&] { client.DestroyHost(); }, "POST /Game_DestroyHost.php HTTP/1.1\r\n" + head + "Content-Length: 0\r\n\r\n"},
        {[&] { client.GetHosts(); }, "POST /Game_GetHosts.php HTTP/1.1\r\n" + head + "Content-Length: 8\r\n\r\nGameID=7"},
        {[&] { client.PostEscaped(u"/Game_UpdateHost.php", record, 4); },
         "POST /Game_UpdateHost.php HTTP/1.1\r\n" + head + "Content-Length: 15\r\n\r\nData=a$00$24$FF"},
    };
    for (const auto& c : cases)
    {
        c.send();
        EXPECT_EQ(TakeRequest(), c.expected);
    }
}

TEST_F(GameServiceClientTest, RepliesAreReportedInOrderAndOnlyWhenWhole)
{
    client.GetHosts();
    TakeRequest();
    // Two replies arrive in one write behind the HTTP headers, which are not reported. In the
    // second, $41 becomes 'A' and $Z ends the data, so "rest" is dropped and "AA" remains.
    service.Write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<CH_OK><GH_OK A$41$Zrest>");
    ASSERT_TRUE(WaitForReplies(2));
    EXPECT_EQ(client.replies[0].word, u"CH_OK");
    EXPECT_TRUE(client.replies[0].data.empty());
    EXPECT_EQ(client.replies[1].word, u"GH_OK");
    EXPECT_EQ(client.replies[1].data, Bytes("AA"));

    // The break falls inside the word, and the pumping gives the client time to read the first
    // half and report nothing. An escape takes exactly two digits, so "1$202" later reads as '1',
    // a space (hex 20) and '2'.
    service.Write("\r\n<UH_");
    nettest::PumpFor([&] { client.ReadReplies(); });
    EXPECT_EQ(client.replies.size(), 2u);
    service.Write("OK 1$202>");
    ASSERT_TRUE(WaitForReplies(3));
    EXPECT_EQ(client.replies[2].word, u"UH_OK");
    EXPECT_EQ(client.replies[2].data, Bytes("1 2"));
}

// The service's end of a request: a reply cut off by a closed connection, and bytes that can never form
// a reply, both end the request with a log line and no report.
TEST_F(GameServiceClientTest, TruncatedOrEndlessRepliesEndTheRequest)
{
    // The first case ends because the service closes. In the other two the service stays open, so
    // the client itself must give up, whether no opening bracket came or one came without its
    // closing bracket.
    const struct
    {
        std::string bytes;
        bool close;
        const char16_t* logged;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<GH_OK abc", true, u"ended inside a reply"},
        {std::string(20000, 'x'), false, u"without a whole reply"},
        {"<GH_OK " + std::string(20000, 'x'), false, u"without a whole reply"},
    };
    for (const auto& c : cases)
    {
        LogCapture log(3);
        client.replies.clear();
        client.GetHosts();
        TakeRequest();
        service.Write(c.bytes);
        if (c.close)
        {
            service.CloseConnection();
        }
        ASSERT_TRUE(nettest::PumpUntil([&] { client.ReadReplies(); }, [&] { return !client.HasConnection(); }));
        EXPECT_TRUE(client.replies.empty());
        EXPECT_TRUE(nettest::Logged(log, c.logged));
    }
    // The next request starts clean.
    client.GetHosts();
    TakeRequest();
    service.Write("<GH_OK>");
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(client.replies[0].word, u"GH_OK");
}

// Both replies arrive together, but the handler of the first starts a new request. The second
// belongs to the connection left behind and must not be reported, so the count stays at one and
// the next connection carries GetHosts.
TEST_F(GameServiceClientTest, ARequestFromTheReplyHandlerLeavesTheOldConnection)
{
    client.CreateHost();
    TakeRequest();
    client.onReply = [&] {
        client.onReply = nullptr;
        client.GetHosts();
    };
    service.Write("<CH_OK><CH_NOTOK>");
    ASSERT_TRUE(WaitForReplies(1));
    nettest::PumpFor([&] { client.ReadReplies(); });
    ASSERT_EQ(client.replies.size(), 1u);
    EXPECT_EQ(client.replies[0].word, u"CH_OK");
    EXPECT_NE(TakeRequest().find("POST /Game_GetHosts.php"), std::string::npos);
}

// Covers two failures: with an empty server name the request is not even queued, while a port
// nobody listens on lets it start and then be refused. Neither reports a reply.
TEST(GameServiceClient, UnreachableServiceLosesTheRequestQuietly)
{
    LogCapture log(3);
    RecordingClient client;
    EXPECT_FALSE(client.SetServer(u"", 80));
    client.GetHosts();
    EXPECT_FALSE(client.Sending()) << "no service to send to";
    ASSERT_TRUE(client.SetServer(u"127.0.0.1", nettest::UnusedPort()));
    client.GetHosts();
    ASSERT_TRUE(nettest::PumpUntil([&] { client.ReadReplies(); },
                                   [&] { return !client.Sending() && !client.HasConnection(); }));
    EXPECT_TRUE(client.replies.empty());
    EXPECT_TRUE(nettest::Logged(log, u"the connection was refused"));
}

// Whatever the service sends, one call hands on a budget of replies; the rest wait for the next calls.
TEST_F(GameServiceClientTest, RepliesAreHandedOnUpToABudgetPerCall)
{
    client.GetHosts();
    TakeRequest();
    std::string many;
    for (int i = 0; i < 200; ++i)
    {
        many += "<GH_OK " + std::to_string(i) + ">";
    }
    service.Write(many);
    std::size_t calls = 0;
    ASSERT_TRUE(nettest::PumpUntil(
        [&] {
            // The budget applies to a single ReadReplies call, so the growth is measured around
            // each call and not over the whole wait.
            const std::size_t before = client.replies.size();
            client.ReadReplies();
            ++calls;
            ASSERT_LE(client.replies.size() - before, static_cast<std::size_t>(kxGameServiceClient::kMaxRepliesPerRead));
        },
        [&] { return client.replies.size() == 200; }));
    EXPECT_GE(calls, 200u / kxGameServiceClient::kMaxRepliesPerRead);
    EXPECT_EQ(client.replies.back().data, Bytes("199"));
}

TEST(DollarEscape, EscapesControlHighAndDollarBytes)
{
    const std::uint8_t bytes[] = {'$', 0, 255, 'A', ' ', '~', 31, 127};
    // Bytes from 32 to 126 stay as they are, except the dollar sign; the rest become a dollar and
    // two uppercase hex digits.
    EXPECT_EQ(DollarEscape(bytes, sizeof(bytes)), u"$24$00$FFA ~$1F$7F");
    // The text stays within its buffer, and an escape is never cut in half.
    std::vector<std::uint8_t> zeros(400, 0);
    // 341 zeros take 341 * 3 = 1023 characters. A 342nd zero would need three more and is left out
    // whole, while a plain 'A' in its place needs one and still fits, giving 1024.
    EXPECT_EQ(DollarEscape(zeros.data(), 341).size(), 1023u);
    EXPECT_EQ(DollarEscape(zeros.data(), 342).size(), 1023u);
    zeros[341] = 'A';
    EXPECT_EQ(DollarEscape(zeros.data(), 342).size(), 1024u);
}

TEST(DollarEscape, UnescapeReadsEscapesAndStopsAtTheEndMarker)
{
    // Hex digits are read in either case. A dollar without two hex digits after it stays as text,
    // so in "$$41" the first is kept and the second starts an escape, giving "$A".
    const struct
    {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"A$41$Zrest", "AA"},
        {"$4a$4A", "JJ"},
        {"$", "$"},
        {"$4", "$4"},
        {"$G1", "$G1"},
        {"$$41", "$A"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DollarUnescape(c.text.data(), c.text.size()), Bytes(c.bytes));
    }
    const std::string longText(3000, 'a');
    EXPECT_EQ(DollarUnescape(longText.data(), longText.size()).size(), kMaxUnescapedBytes);
}

TEST(ServiceReplyBuffer, TakesTheTextBetweenAnOpeningAndTheNextClosingBracket)
{
    kxServiceReplyBuffer buffer;
    // The stray '>' before the first '<' is skipped. The word ends at the first space and the
    // second space stays in the data. "tail" opens no reply, so its 4 bytes are what remains
    // counted.
    const std::string bytes = "a > b <GH_OK  two words><DH_OK>tail";
    std::memcpy(buffer.Space(), bytes.data(), bytes.size());
    buffer.Commit(static_cast<std::int32_t>(bytes.size()));
    std::u16string word;
    std::vector<std::uint8_t> data;
    ASSERT_EQ(buffer.Next(word, data), kxServiceReplyBuffer::Result::Reply);
    EXPECT_EQ(word, u"GH_OK");
    EXPECT_EQ(data, Bytes(" two words"));
    ASSERT_EQ(buffer.Next(word, data), kxServiceReplyBuffer::Result::Reply);
    EXPECT_EQ(word, u"DH_OK");
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(buffer.Next(word, data), kxServiceReplyBuffer::Result::NeedMore);
    EXPECT_EQ(buffer.Count(), 4);
}

} // namespace
