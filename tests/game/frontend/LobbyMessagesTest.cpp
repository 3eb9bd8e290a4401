// The lobby's fixed layouts, each written out by hand field by field at its offsets: the player message,
// the host message and the host data of an announcement. The readers take these bytes and the writers give
// them back byte for byte, so two fields that both sides put in each other's place show.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/LobbyMessages.h"
#include "support/LayoutBytes.h"

namespace
{

TEST(LobbyMessages, APlayerMessageLaidOutByHand)
{
    struct Case
    {
        const char* what;
        kxPlayerRecord record;
        // What a reader gives back for the record's name.
        std::u16string readName;
    };
    const std::u16string longName(70, u'n');
    const Case cases[] = {
        {"a short name", {7, u"Ann \u03A9", 0x12345678, 2, 1, 3, 4, 5}, u"Ann \u03A9"},
        {"a name cut to 63 characters and its terminator", {-3, longName, -1, 0, 0, 255, 254, 253},
         longName.substr(0, 63)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LayoutBytes expected;
        expected.I32(c.record.id)
            .WideText(c.record.name.substr(0, 63), 128)
            .I32(c.record.car)
            .I32(c.record.colour)
            .U8(c.record.ready)
            .U8(c.record.carClass)
            .U8(c.record.carColours)
            .U8(c.record.carPlace);
        ASSERT_EQ(expected.Size(), static_cast<std::size_t>(kPlayerMessageSize));
        std::uint8_t written[kPlayerMessageSize];
        WritePlayerMessage(c.record, written);
        EXPECT_EQ(std::vector<std::uint8_t>(written, written + kPlayerMessageSize), expected.bytes);
        kxPlayerRecord read = ReadPlayerMessage(expected.bytes.data());
        kxPlayerRecord wanted = c.record;
        wanted.name = c.readName;
        EXPECT_EQ(read, wanted);
    }
}

TEST(LobbyMessages, AHostMessageLaidOutByHandAndItsTailIsTheAnnouncementsHostData)
{
    struct Case
    {
        const char* what;
        std::string gameName;
        std::string modeText;
    };
    const Case cases[] = {
        {"short texts", "Night", "Deathmatch"},
        // The name keeps its terminator; the mode text fills its 16 bytes without one.
        {"texts as long as their fields", std::string(70, 'g'), "ABCDEFGHIJKLMNOPQ"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Money, lowest and highest group, group index, slide state, mission counter, players, maximum.
        const kxHostSettings settings{c.gameName, c.modeText, 1250, 11, 12, 13, 14, 15, 3, 4};
        LayoutBytes expected;
        expected.Text(c.gameName.substr(0, 63), 64).Text(c.modeText, 16);
        for (const std::int32_t value : {1250, 11, 12, 13, 14, 15, 3, 4})
        {
            expected.I32(value);
        }
        ASSERT_EQ(expected.Size(), static_cast<std::size_t>(kHostMessageSize));
        std::uint8_t written[kHostMessageSize];
        WriteHostMessage(settings, written);
        EXPECT_EQ(std::vector<std::uint8_t>(written, written + kHostMessageSize), expected.bytes);
        kxHostSettings wanted = settings;
        wanted.gameName = c.gameName.substr(0, 63);
        wanted.modeText = c.modeText.substr(0, 16);
        EXPECT_EQ(ReadHostMessage(expected.bytes.data()), wanted);
        // From byte 64 on the host message is what a service listing hands the connect screen as host data.
        const kxHostDataSummary listed = ReadHostData(expected.bytes.data() + 64);
        EXPECT_EQ(listed.players, 3);
        EXPECT_EQ(listed.maxPlayers, 4);
    }
}

TEST(LobbyMessages, TheAnnouncementsHostDataLaidOutByHandLeavesTheOtherBytes)
{
    std::uint8_t data[kHostDataSize];
    std::memset(data, 0xAA, sizeof data);
    WriteHostData(data, "Deathmatch", 2, 5, 3);
    LayoutBytes expected;
    expected.Text("Deathmatch", 28).I32(2);
    expected.bytes.insert(expected.bytes.end(), 4, 0xAA);
    expected.I32(5).I32(3).I32(4);
    expected.bytes.insert(expected.bytes.end(), kHostDataSize - expected.Size(), 0xAA);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + kHostDataSize), expected.bytes);

    // The leading text is read within its 28 bytes.
    LayoutBytes listed;
    listed.Raw(std::string(40, 'x')).I32(2).I32(4).Zeros(16);
    const kxHostDataSummary summary = ReadHostData(listed.bytes.data());
    EXPECT_EQ(summary.text, std::string(28, 'x'));
    EXPECT_EQ(summary.players, 2);
    EXPECT_EQ(summary.maxPlayers, 4);
}

} // namespace
