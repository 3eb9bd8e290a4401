#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "platform/core/CodePage.h"
#include "support/HeldClock.h"
#include "support/TempDir.h"

namespace
{

class RecordingSink : public kxConsoleSink
{
public:
    void Write(const std::u16string& text) override { lines.push_back(text); }
    std::vector<std::u16string> lines;
};

const std::string kHeader = "{\\rtf1\r\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
                            "\\red255\\green255\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
                            "\\red255\\green0\\blue255;\\red0\\green0\\blue0;}\r\n";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Log, LevelsDecideWhichSinksSeeALine)
{
    kxLogManager log;
    auto* quiet = new RecordingSink;
    auto* chatty = new RecordingSink;
    log.AddSink(quiet);
    log.AddSink(chatty);
    EXPECT_EQ(log.Level(), 0);

    LogWarning(&log, "hidden %d", 1);
    LogMessage(&log, "shown %s", u"always");
    ASSERT_EQ(quiet->lines.size(), 1u);
    EXPECT_EQ(quiet->lines[0], u"shown always");

    log.SetLevel(1); // as "SETWARNINGLEVEL 1"
    LogWarning(&log, "warn");
    LogNotice(&log, "notice");
    EXPECT_EQ(quiet->lines.back(), u"warn");
    EXPECT_EQ(chatty->lines.back(), u"warn");

    chatty->SetLevel(3); // one sink more detailed raises the manager's level
    EXPECT_EQ(log.Level(), 3);
    LogTrace(&log, "trace");
    EXPECT_EQ(chatty->lines.back(), u"trace");
    EXPECT_EQ(quiet->lines.back(), u"warn");

    // A line too long to format arrives empty.
    LogMessage(&log, "%s", std::u16string(1100, u'x').c_str());
    EXPECT_EQ(quiet->lines.back(), u"");

    log.RemoveSink(chatty);
    EXPECT_EQ(chatty->manager, nullptr);
    delete chatty;
    log.RecomputeLevel();
    EXPECT_EQ(log.Level(), 1);

    // Removing a sink that is not in the list leaves its manager pointer untouched.
    kxLogManager other;
    RecordingSink stranger;
    stranger.manager = &other;
    log.RemoveSink(&stranger);
    EXPECT_EQ(stranger.manager, &other);
    stranger.manager = nullptr;

    LogMessage(nullptr, "a null manager ignores the line");
}

TEST(Log, RtfFileIsACompleteDocumentAfterEveryLine)
{
    TempDir dir;
    const std::string path = dir.Path() + "/Console.RTF";
    kxLogManager log;
    log.AddSink(new kxRTFConsole(platform::Utf16FromUtf8(path)));
    EXPECT_EQ(ReadAll(path), kHeader + "}\r\n");

    LogMessage(&log, "a^1b^^c\\d");
    EXPECT_EQ(ReadAll(path), kHeader + "\\cf0 a\\cf1 b^c\\\\d\\par\r\n}\r\n");

    LogMessage(&log, "caf\xE9 ^");
    LogMessage(&log, "n=%d", 3);
    EXPECT_EQ(ReadAll(path), kHeader + "\\cf0 a\\cf1 b^c\\\\d\\par\r\n\\cf0 caf\xE9 ^\\par\r\n\\cf0 n=3\\par\r\n}\r\n");
    // Codes the colour table does not have are dropped, as on screen: no "\\cf50".
    LogMessage(&log, "x^by^9z^0w");
    const std::string tail = "\\cf0 xyz\\cf0 w\\par\r\n}\r\n";
    const std::string all = ReadAll(path);
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    // Text from outside (a peer's name or chat line) neither breaks the document's groups nor starts a line
    // of its own that would read as the program's.
    LogMessage(&log, "chat: %hs", "}{\\rtf1 x\r\n\\cf0 forged\\par\tend");
    const std::string quoted = "\\cf0 chat: \\}\\{\\\\rtf1 x  \\\\cf0 forged\\\\par end\\par\r\n}\r\n";
    const std::string after = ReadAll(path);
    EXPECT_EQ(after.substr(after.size() - quoted.size()), quoted);
}

// A peer picks what it sends, so what it makes the program log is limited by who it is, not by what the
// lines say: a burst, then a line a second, and what is held back is told in one line a second in place
// of a line.
TEST(Log, AnOutsideSourceWritesABurstThenALineASecondAndTheRestIsCounted)
{
    HeldClock clock;
    kxLogManager log;
    auto* sink = new RecordingSink;
    log.AddSink(sink);
    const auto burst = static_cast<std::size_t>(kxLogManager::kSourceBurst);
    {
        const kxLogSourceScope peer(kxLogSource::Peer(7));
        for (int id = 0; id < 1000; ++id)
        {
            LogMessage(&log, "message %d refused", id * 7919);
        }
        // Warnings go to no sink at level 0: they cost the peer nothing.
        LogWarning(&log, "unseen");
        {
            const kxLogSourceScope other(kxLogSource::Peer(8));
            LogMessage(&log, "another peer's line");
        }
        // A scope naming no source leaves the peer's in force.
        const kxLogSourceScope none(kxLogSource{});
        LogMessage(&log, "still the peer's");
    }
    LogMessage(&log, "the program's own line");
    ASSERT_EQ(sink->lines.size(), burst + 2);
    EXPECT_EQ(sink->lines[0], u"message 0 refused");
    EXPECT_EQ(sink->lines[burst - 1], FormatWide("message %d refused", static_cast<int>(burst - 1) * 7919));
    EXPECT_EQ(sink->lines[burst], u"another peer's line");
    EXPECT_EQ(sink->lines[burst + 1], u"the program's own line");
    log.FlushSuppressed();
    EXPECT_EQ(sink->lines.size(), burst + 2) << "no line may be written yet";

    clock.milliseconds += 1000;
    log.FlushSuppressed();
    ASSERT_EQ(sink->lines.size(), burst + 3);
    EXPECT_EQ(sink->lines.back(), FormatWide("%d more lines from peer 7 suppressed", 1001 - static_cast<int>(burst)));
    EXPECT_EQ(log.SuppressedLines(), 1001 - static_cast<std::int64_t>(burst));

    // The summary took that second's line: the next line waits for the next second, and its summary with it.
    const kxLogSourceScope peer(kxLogSource::Peer(7));
    LogMessage(&log, "held");
    clock.milliseconds += 999;
    LogMessage(&log, "held too");
    EXPECT_EQ(sink->lines.size(), burst + 3);
    clock.milliseconds += 1;
    LogMessage(&log, "held as well");
    EXPECT_EQ(sink->lines.back(), u"2 more lines from peer 7 suppressed");
    // Quiet for long enough, the peer has its burst again.
    clock.milliseconds += 60000;
    log.FlushSuppressed();
    EXPECT_EQ(sink->lines.back(), u"1 more lines from peer 7 suppressed");
    LogMessage(&log, "back");
    EXPECT_EQ(sink->lines.back(), u"back");
}

// A source quiet for a minute has its burst back, not a minute's worth of lines.
TEST(Log, AQuietSourceComesBackWithItsBurstAndNoMore)
{
    HeldClock clock;
    kxLogManager log;
    auto* sink = new RecordingSink;
    log.AddSink(sink);
    const std::u16string path = u"Scripts\\Broken.kxScript";
    const kxLogSourceScope file(kxLogSource::File(path));
    LogMessage(&log, "first");
    clock.milliseconds += 60000;
    for (int i = 0; i < 100; ++i)
    {
        LogMessage(&log, "line %d", i);
    }
    EXPECT_EQ(sink->lines.size(), 1 + static_cast<std::size_t>(kxLogManager::kSourceBurst));
}

// Peers on the network count by their address: a peer that connects again and again (a new id each time)
// has one burst, whichever receiver writes for it; a crowd of addresses has one burst together, and what it
// held back is told in one line.
TEST(Log, PeersCountByTheirAddressAndTheNetworkAsAWhole)
{
    HeldClock clock;
    kxLogManager log;
    auto* sink = new RecordingSink;
    log.AddSink(sink);
    const std::uint32_t address = 0x0100007F; // 127.0.0.1
    for (std::int32_t id = 10; id < 110; ++id)
    {
        const kxLogSourceScope connection(kxLogSource::Peer(id, address));
        LogMessage(&log, "peer %d closed its connection", id);
        // A handler names the sender by its id alone.
        const kxLogSourceScope handler(kxLogSource::Peer(id));
        LogMessage(&log, "message from peer %d refused", id);
    }
    const auto burst = static_cast<std::size_t>(kxLogManager::kSourceBurst);
    ASSERT_EQ(sink->lines.size(), burst);
    clock.milliseconds += 1000;
    log.FlushSuppressed();
    ASSERT_EQ(sink->lines.size(), burst + 1);
    EXPECT_EQ(sink->lines.back(), FormatWide("%d more lines from 127.0.0.1 suppressed", 200 - static_cast<int>(burst)));

    sink->lines.clear();
    log.ForgetSources();
    for (std::uint32_t host = 1; host <= 200; ++host)
    {
        const kxLogSourceScope sender(kxLogSource::Address(host << 24 | 0x7F));
        for (int i = 0; i < 5; ++i)
        {
            LogMessage(&log, "ignored a datagram");
        }
    }
    const auto together = static_cast<std::size_t>(kxLogManager::kKindBurst);
    ASSERT_EQ(sink->lines.size(), together);
    clock.milliseconds += 1000;
    log.FlushSuppressed();
    ASSERT_EQ(sink->lines.size(), together + 1);
    EXPECT_EQ(sink->lines.back(), FormatWide("%d more lines from remote addresses suppressed", 1000 - static_cast<int>(together)));
}

// Players the host admitted each write within an allowance of their own: a crowd of strangers that has used
// up what the network's addresses may write together, from their addresses too, takes nothing of it, and
// two players behind one address do not share one.
TEST(Log, AdmittedPeersKeepTheirOwnLinesThroughACrowdOfStrangers)
{
    HeldClock clock;
    kxLogManager log;
    auto* sink = new RecordingSink;
    log.AddSink(sink);
    const std::uint32_t shared = 0x0100007F; // 127.0.0.1
    for (std::uint32_t host = 1; host <= 200; ++host)
    {
        const kxLogSourceScope stranger(kxLogSource::Peer(static_cast<std::int32_t>(1000 + host), host << 24 | 0x7F));
        LogMessage(&log, "closed to make room");
        const kxLogSourceScope sameAddress(kxLogSource::Peer(static_cast<std::int32_t>(2000 + host), shared));
        LogMessage(&log, "had not greeted");
    }
    const auto together = static_cast<std::size_t>(kxLogManager::kKindBurst);
    ASSERT_EQ(sink->lines.size(), together);
    const auto burst = static_cast<int>(kxLogManager::kSourceBurst);
    for (const std::int32_t id : {7, 8})
    {
        const kxLogSourceScope player(kxLogSource::AdmittedPeer(id, shared));
        for (int i = 0; i < burst + 4; ++i)
        {
            // A handler names the sender by its id alone.
            const kxLogSourceScope handler(kxLogSource::Peer(id));
            LogMessage(&log, "player %d is Bob %d", id, i);
        }
    }
    ASSERT_EQ(sink->lines.size(), together + 2 * static_cast<std::size_t>(burst));
    EXPECT_EQ(sink->lines[together], u"player 7 is Bob 0");
    EXPECT_EQ(sink->lines.back(), FormatWide("player 8 is Bob %d", burst - 1));
    clock.milliseconds += 1000;
    log.FlushSuppressed();
    EXPECT_NE(std::find(sink->lines.begin(), sink->lines.end(), u"4 more lines from peer 7 suppressed"),
              sink->lines.end());
}

// A player's lines count against its own allowance and its address's players' only: whatever crowd has used up
// every allowance beside those, the player still writes its burst, and no more.
TEST(Log, APlayerWritesItsBurstAfterAnyCrowdThatUsedUpTheOtherAllowances)
{
    HeldClock clock;
    kxLogManager log;
    auto* sink = new RecordingSink;
    log.AddSink(sink);
    constexpr std::int32_t kPlayer = 7;
    constexpr std::uint32_t kHome = 0x0100007F;  // 127.0.0.1
    constexpr std::uint32_t kOther = 0x0200007F; // 127.0.0.2
    const struct
    {
        const char* what;
        kxLogSource (*member)(std::int32_t n);
    } crowds[] = {
        {"strangers and senders of many addresses, the player's among them",
         [](std::int32_t n)
         {
             const std::uint32_t address =
                 n % 4 == 0 ? kHome : static_cast<std::uint32_t>(n + 3) << 24 | 0x7F;
             return n % 2 == 0 ? kxLogSource::Peer(1000 + n, address) : kxLogSource::Address(address);
         }},
        {"peers of no known address, one with the player's id",
         [](std::int32_t n) { return kxLogSource::Peer(n); }},
        {"a player of the same id at another address",
         [](std::int32_t) { return kxLogSource::AdmittedPeer(kPlayer, kOther); }},
        {"a player joining again and again at another address",
         [](std::int32_t n) { return kxLogSource::AdmittedPeer(100 + n, kOther); }},
    };
    const auto burst = static_cast<int>(kxLogManager::kSourceBurst);
    for (const auto& crowd : crowds)
    {
        log.ForgetSources();
        const std::int64_t suppressedBefore = log.SuppressedLines();
        for (std::int32_t n = 0; n < 200; ++n)
        {
            const kxLogSourceScope member(crowd.member(n));
            for (int i = 0; i < 5; ++i)
            {
                LogMessage(&log, "crowd");
            }
        }
        ASSERT_GT(log.SuppressedLines() - suppressedBefore, 0) << crowd.what;
        sink->lines.clear();
        const kxLogSourceScope player(kxLogSource::AdmittedPeer(kPlayer, kHome));
        for (int i = 0; i < burst + 4; ++i)
        {
            // A handler names the sender by its id alone.
            const kxLogSourceScope handler(kxLogSource::Peer(kPlayer));
            LogMessage(&log, "the player's line");
        }
        EXPECT_EQ(sink->lines.size(), static_cast<std::size_t>(burst)) << crowd.what;
    }
}

// What start-up logs before the log file opens reaches the first sink, and only when asked for.
TEST(Log, EarlyLinesAreKeptForTheFirstSinkWhenAskedFor)
{
    kxLogManager log;
    LogMessage(&log, "lost: nobody asked");
    log.KeepEarlyLines();
    LogMessage(&log, "Package %s is damaged", u"Data.KXP");
    LogWarning(&log, "below the level");
    auto* first = new RecordingSink;
    log.AddSink(first);
    auto* second = new RecordingSink;
    log.AddSink(second);
    LogMessage(&log, "after");
    EXPECT_EQ(first->lines, (std::vector<std::u16string>{u"Package Data.KXP is damaged", u"after"}));
    EXPECT_EQ(second->lines, std::vector<std::u16string>{u"after"});
}

TEST(Log, ALogFileThatCannotBeWrittenSaysSoOnStandardError)
{
    TempDir dir;
    kxLogManager log;
    ::testing::internal::CaptureStderr();
    log.AddSink(new kxRTFConsole(platform::Utf16FromUtf8(dir.Path() + "/NoSuchFolder/Console.RTF")));
    LogMessage(&log, "the run goes on");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("NoSuchFolder/Console.RTF cannot be written (No such file or directory)"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

} // namespace
