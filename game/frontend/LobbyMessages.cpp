/*
 * Turns lobby data into fixed byte layouts and back, one write and read pair for each layout.
 * Writers clear the text fields or the whole buffer first and then store numbers at fixed offsets,
 * so unused bytes of a message go out as zero. Readers take a bare pointer without a size, so the
 * caller must have checked the length before. Each pair shares its offsets by hand: a field moved
 * in the writer has to move in the reader too.
 */
#include "game/frontend/LobbyMessages.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ByteOrder.h"

const kxTypeName kxPlayerMessage("kxPlayerMessage");
const kxTypeName kxHostMessage("kxHostMessage");
const kxTypeName kxLogin("kxLogin");
const kxTypeName kxStartLoadMessage("kxStartLoadMessage");
const kxTypeName kxChatMessage("kxChatMessage");
const kxTypeName kxLobbyPingMessage("kxLobbyPingMessage");
const kxTypeName kxKickedMessage("kxKickedMessage");

namespace
{

constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kNameField = 128;

// Text cut to leave room for a terminator in a field of `field` bytes, NUL-padded.
void PutText(std::uint8_t* at, std::size_t field, const std::string& text, bool terminated)
{
    // The whole field is cleared first, so the copy needs no terminator of its own. With 64 bytes
    // and `terminated` at most 63 are copied and the last stays NUL; with 16 bytes and no
    // terminator all 16 may be text.
    std::memset(at, 0, field);
    std::memcpy(at, text.data(), std::min(text.size(), terminated ? field - 1 : field));
}

std::string GetText(const std::uint8_t* at, std::size_t field)
{
    const char* text = reinterpret_cast<const char*>(at);
    // strnlen stops at the field's end, so text that fills the field without a NUL is still read
    // whole and no further.
    return std::string(text, strnlen(text, field));
}

} // namespace

void WritePlayerMessage(const kxPlayerRecord& record, std::uint8_t (&bytes)[kPlayerMessageSize])
{
    std::memset(bytes, 0, sizeof bytes);
    StoreLE32(bytes, record.id);
    const std::size_t length = std::min(record.name.size(), kMaxNameCharacters);
    // 63 characters of two bytes fill bytes 4 to 129; bytes 130 and 131 stay zero as the
    // terminator, and the car follows at 132.
    for (std::size_t i = 0; i < length; ++i)
    {
        StoreLE16(bytes + kNameOffset + 2 * i, static_cast<std::uint16_t>(record.name[i]));
    }
    StoreLE32(bytes + 132, record.car);
    StoreLE32(bytes + 136, record.colour);
    bytes[140] = record.ready;
    bytes[141] = record.carClass;
    bytes[142] = record.carColours;
    bytes[143] = record.carPlace;
}

kxPlayerRecord ReadPlayerMessage(const std::uint8_t* bytes)
{
    kxPlayerRecord record;
    record.id = LoadLE32(bytes);
    for (std::size_t i = 0; i < kMaxNameCharacters && 2 * i < kNameField; ++i)
    {
        const char16_t c = static_cast<char16_t>(LoadLE16(bytes + kNameOffset + 2 * i));
        if (c == 0)
        {
            break;
        }
        record.name.push_back(c);
    }
    record.car = LoadLE32(bytes + 132);
    record.colour = LoadLE32(bytes + 136);
    record.ready = bytes[140];
    record.carClass = bytes[141];
    record.carColours = bytes[142];
    record.carPlace = bytes[143];
    return record;
}

void WriteHostMessage(const kxHostSettings& settings, std::uint8_t (&bytes)[kHostMessageSize])
{
    std::memset(bytes, 0, sizeof bytes);
    PutText(bytes, 64, settings.gameName, true);
    // The mode text fills its 16 bytes when it is that long: no terminator then.
    PutText(bytes + 64, 16, settings.modeText, false);
    const std::int32_t values[] = {settings.money,       settings.lowestGroup,    settings.highestGroup,
                                   settings.groupIndex,  settings.slideState,     settings.missionCounter,
                                   settings.players,     settings.maxPlayers};
    // Eight numbers from byte 80 on: money at 80, maxPlayers at 108, ending exactly at 112. The
    // order of the array is the wire order and must match the one in ReadHostMessage.
    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        StoreLE32(bytes + 80 + 4 * i, values[i]);
    }
}

kxHostSettings ReadHostMessage(const std::uint8_t* bytes)
{
    kxHostSettings settings;
    // One byte less than the field: a name whose 64th byte is not NUL still yields at most 63
    // characters.
    settings.gameName = GetText(bytes, 63);
    settings.modeText = GetText(bytes + 64, 16);
    std::int32_t* const values[] = {&settings.money,      &settings.lowestGroup,    &settings.highestGroup,
                                    &settings.groupIndex, &settings.slideState,     &settings.missionCounter,
                                    &settings.players,    &settings.maxPlayers};
    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        *values[i] = LoadLE32(bytes + 80 + 4 * i);
    }
    return settings;
}

kxHostDataSummary ReadHostData(const std::uint8_t* data)
{
    kxHostDataSummary summary;
    summary.text = GetText(data, 28);
    summary.players = LoadLE32(data + 40);
    summary.maxPlayers = LoadLE32(data + 44);
    return summary;
}

void WriteHostData(std::uint8_t* data, const std::string& modeText, std::int32_t groupIndex,
                   std::int32_t missionCounter, std::int32_t players)
{
    // PutText clears all 28 bytes, so a shorter text leaves no tail of the one announced before.
    PutText(data, 28, modeText, true);
    StoreLE32(data + 28, groupIndex);
    StoreLE32(data + 36, missionCounter);
    StoreLE32(data + 40, players);
    StoreLE32(data + 44, kMaxLobbyPlayers);
}
