#pragma once
// The lobby's network messages and their fixed layouts (little-endian 32-bit numbers, fixed-width text).
// Every lobby message goes to the lobby of the receiving machine: a client sends to the host's server node
// (target 0), the host to every client node (target 1). The readers take the bytes as they came off the
// network: a frame of another size is refused by the caller, and text is read within its field only.
#include <cstdint>
#include <string>

#include "engine/core/TypeName.h"

// One player's choices (144 bytes).
extern const kxTypeName kxPlayerMessage;
// The game's settings as the host shows them (112 bytes).
extern const kxTypeName kxHostMessage;
// The receiving client's own peer id (4 bytes).
extern const kxTypeName kxLogin;
// First entity id and the match's seed (8 bytes).
extern const kxTypeName kxStartLoadMessage;
// A line of UTF-16 characters without terminator.
extern const kxTypeName kxChatMessage;
// The keep-alive (1 byte).
extern const kxTypeName kxLobbyPingMessage;
// The host sent this machine away (1 byte: why, below).
extern const kxTypeName kxKickedMessage;
// Why a machine was sent away: kicked by the host's player, no seat left for it, the match started, or the
// host closed its lobby (no one was sent away: the host left).
constexpr std::uint8_t kKickedByHost = 0;
constexpr std::uint8_t kKickedGameFull = 1;
constexpr std::uint8_t kKickedMatchStarted = 2;
constexpr std::uint8_t kKickedHostLeft = 3;

constexpr std::int32_t kPlayerMessageSize = 144;
constexpr std::int32_t kHostMessageSize = 112;
constexpr std::int32_t kLoginSize = 4;
constexpr std::int32_t kStartLoadSize = 8;
constexpr std::int32_t kLobbyPingSize = 1;
constexpr std::int32_t kKickedSize = 1;
constexpr std::int32_t kDisconnectSize = 4;
// The longest line a client may type, and the longest the host passes on (a name, ": " and the line).
constexpr std::int32_t kMaxChatCharacters = 256;
constexpr std::int32_t kMaxChatLineBytes = 2 * (kMaxChatCharacters + 64 + 2);
// A name field holds 63 characters and a terminator.
constexpr std::size_t kMaxNameCharacters = 63;
constexpr std::int32_t kMaxLobbyPlayers = 4;

struct kxPlayerRecord
{
    std::int32_t id = 0;
    std::u16string name;
    std::int32_t car = 0;
    std::int32_t colour = 0;
    std::uint8_t ready = 0;
    // The car's class as the player's own machine knows it (byte 141, the first of the padding): a machine
    // that lacks the car still knows which class it stands for.
    std::uint8_t carClass = 0;
    // The same car's number of colours and its place in that machine's car table (bytes 142 and 143; 0
    // colours: not told), so that a machine lacking it still counts its colours among the computer drivers'.
    std::uint8_t carColours = 0;
    std::uint8_t carPlace = 0;

    bool operator==(const kxPlayerRecord&) const = default;
};

// The name is cut to 63 characters; the rest of the name field is zero.
void WritePlayerMessage(const kxPlayerRecord& record, std::uint8_t (&bytes)[kPlayerMessageSize]);
// The name is read up to its terminator or the 63rd character, whichever comes first.
kxPlayerRecord ReadPlayerMessage(const std::uint8_t* bytes);

struct kxHostSettings
{
    // 8-bit text of the ANSI code page.
    std::string gameName;
    std::string modeText;
    std::int32_t money = 0;
    std::int32_t lowestGroup = 0;
    std::int32_t highestGroup = 1;
    std::int32_t groupIndex = 0;
    std::int32_t slideState = 0;
    std::int32_t missionCounter = 0;
    std::int32_t players = 0;
    std::int32_t maxPlayers = kMaxLobbyPlayers;

    bool operator==(const kxHostSettings&) const = default;
};

void WriteHostMessage(const kxHostSettings& settings, std::uint8_t (&bytes)[kHostMessageSize]);
kxHostSettings ReadHostMessage(const std::uint8_t* bytes);

// The host data of an announcement or a service listing: the leading text within its 28 bytes, the players
// at byte 40 and the maximum at 44.
struct kxHostDataSummary
{
    std::string text;
    std::int32_t players = 0;
    std::int32_t maxPlayers = 0;
};
constexpr std::int32_t kHostDataSize = 64;
kxHostDataSummary ReadHostData(const std::uint8_t* data);
// What the hosting lobby writes into its announcement: the mode text cut to 27 characters at 0, the group
// index at 28, the career mission counter at 36, the players at 40 and the maximum at 44; the other bytes
// stay as they are.
void WriteHostData(std::uint8_t* data, const std::string& modeText, std::int32_t groupIndex,
                   std::int32_t missionCounter, std::int32_t players);
