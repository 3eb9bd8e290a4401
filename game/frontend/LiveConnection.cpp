/*
 * Turns the player's list, join and create requests into questions to the game service and acts on
 * its replies. Replies reach OnServiceReply while Update reads them: a listed game becomes a host
 * record and a row at once, but hosting and joining are only noted in hostNow and joinAddress and
 * carried out later by Update. Nothing asked for takes effect unless Update keeps running. With no
 * service host configured, no request is sent.
 */
#include "game/frontend/LiveConnection.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetSocket.h"
#include "game/frontend/NetworkSettings.h"
#include "game/frontend/NewCarMPSection.h"

namespace
{

// Digits of a host identifier: a 32-bit number has at most ten.
constexpr std::int32_t kMaxIdDigits = 10;

} // namespace

kxLiveConnection::kxLiveConnection(kxMPScreen* screen) : kxMPConnection(screen)
{
    service.gameId = kGameIdentifier;
    const std::u16string host = GameServiceHost();
    configured = !host.empty();
    if (configured)
    {
        service.SetServer(host, GameServicePort());
    }
}

kxLiveConnection::~kxLiveConnection() = default;

void kxLiveConnection::Update(float dt)
{
    if (UpdateJoin(dt))
    {
        return;
    }
    service.ReadReplies();
    // Opening the lobby ends this connection: it comes last, once the service client is done reading.
    if (hostNow)
    {
        // Cleared before the call, so a failed start is not repeated every frame and no member is
        // touched once the lobby has opened.
        hostNow = false;
        HostListedGame();
    }
    else if (!joinAddress.empty())
    {
        // Taken out of the member first, so one reply means one attempt; the clear is needed
        // because a moved-from string may hold anything.
        const std::u16string address = std::move(joinAddress);
        joinAddress.clear();
        JoinAddress(address);
    }
}

void kxLiveConnection::Refresh()
{
    hosts.clear();
    if (configured)
    {
        service.GetHosts();
    }
}

void kxLiveConnection::Join(std::int32_t index)
{
    // A row chosen from an older list may lie past the end, since Refresh empties hosts at once
    // and replies refill it one by one.
    if (!configured || index < 0 || static_cast<std::size_t>(index) >= hosts.size())
    {
        return;
    }
    service.Post(u"/Game_HostAddress.php", FormatWide("GameID=%d&HostID=%d", service.gameId,
                                                      hosts[static_cast<std::size_t>(index)].message.sessionId));
}

void kxLiveConnection::Create()
{
    if (configured)
    {
        service.CreateHost();
    }
}

void kxLiveConnection::OnServiceReply(const std::u16string& word, const std::uint8_t* data, std::int32_t size)
{
    if (word == u"GH_OK")
    {
        AddListedHost(data, size);
    }
    else if (word == u"CH_OK")
    {
        hostNow = true;
    }
    else if (word == u"HA_OK")
    {
        // An empty reply carries no bytes at all: there is no address to join.
        if (data == nullptr || size <= 0)
        {
            LogWarning(gLog, "kxLiveConnection: the service named no address");
            return;
        }
        const char* text = reinterpret_cast<const char*>(data);
        // The text may lack a closing zero, so the size bounds the search for one.
        joinAddress = AnsiToWide(text, static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(size))));
    }
}

void kxLiveConnection::AddListedHost(const std::uint8_t* data, std::int32_t size)
{
    if (data == nullptr)
    {
        size = 0;
    }
    const std::uint8_t* end = data + std::max(size, 0);
    const std::uint8_t* blank = std::find(data, end, ' ');
    const auto digits = static_cast<std::int32_t>(blank - data);
    const bool numeric = digits > 0 && digits <= kMaxIdDigits &&
                         std::all_of(data, blank, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
    // The smallest entry has one digit, the blank and 128 bytes, 130 in all. Without a blank the
    // search stops at the end, the remainder is -1 and the entry is refused.
    if (!numeric || end - blank - 1 < 2 * kListingNameSize)
    {
        LogWarning(gLog, "kxLiveConnection: a listed game of %d bytes is not one", size);
        return;
    }
    if (hosts.size() >= kxHostRecord::kMaxHosts)
    {
        LogWarning(gLog, "kxLiveConnection: %d games are listed, another is left out", static_cast<int>(hosts.size()));
        return;
    }
    // Ten digits reach 9999999999, more than 32 bits hold, so the sum is built in 64.
    std::int64_t id = 0;
    for (const std::uint8_t* c = data; c != blank; ++c)
    {
        id = id * 10 + (*c - '0');
    }
    kxHostRecord& record = hosts.emplace_back();
    record.message.sessionId = static_cast<std::int32_t>(id);
    const std::uint8_t* name = blank + 1;
    std::int32_t length = kListingNameSize;
    // Padding goes from the end only: "Race" filled up to 64 gives 4, and a name of nothing but
    // padding gives 0.
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == 0))
    {
        --length;
    }
    record.message.sessionName = AnsiToWide(reinterpret_cast<const char*>(name), length);
    // The length check covers 64 bytes here, so details must not grow beyond that.
    std::memcpy(record.message.details, name + kListingNameSize, sizeof record.message.details);
    if (owner != nullptr)
    {
        owner->AddHostRow(static_cast<std::int32_t>(hosts.size()) - 1);
    }
}

void kxLiveConnection::HostListedGame()
{
    // The locals own the four objects until hosting has started: on failure they are deleted on
    // return, on success release passes them to the lobby.
    std::unique_ptr<kxNetServer> server;
    std::unique_ptr<kxServerNode> serverNode;
    std::unique_ptr<kxNetClient> client;
    std::unique_ptr<kxClientNode> clientNode;
    if (!StartHosting(server, serverNode, client, clientNode))
    {
        return;
    }
    OpenLobby(true, client.release(), clientNode.release(), server.release(), serverNode.release(), 1);
}

void kxLiveConnection::JoinAddress(const std::u16string& address)
{
    // The service names a machine by its address: a name would send the lookup wherever the service likes.
    if (NumericAddress(address) == kNoAddress)
    {
        LogWarning(gLog, "kxLiveConnection: the service named %s, which is not an address", address.c_str());
        if (owner != nullptr)
        {
            owner->SetStatus(u"The game service gave no address for that game.");
        }
        return;
    }
    BeginJoin(address, GamePort());
}
