// The host's lobby relaying players' choices: N loopback clients (raw transports, each counting what its
// node hears) send batches of player messages to the host, whose lobby relays each to everyone, its own
// client included. One round: the lobby's time moves on by what a batch takes a person (the lobby relays
// choices at a person's pace), every client's batch and keep-alive sent, then the host's transport, its own
// client and the clients pumped until every client has heard every relay. Items are the relayed messages
// delivered (each sent message reaches N + 1 machines); the counter "sent" is the messages the clients sent
// per second. The lobby is the sample game folder's multiplayer select menu, as a player hosting sees it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "HostedLobby.h"
#include "engine/core/ByteOrder.h"
#include "game/frontend/LobbyMessages.h"

namespace
{

// Within what a player may send at once.
constexpr int kBatch = 16;

// A joined machine's node receiver: counts the relayed player messages and keeps its own id from its login.
class RelayCounter final : public kxMessageHandler
{
public:
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"RelayCounter"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
    {
        if (messageId == static_cast<std::int32_t>(kxPlayerMessage.Id()))
        {
            ++players;
        }
        else if (messageId == static_cast<std::int32_t>(kxLogin.Id()) && size == kLoginSize)
        {
            ownId = LoadLE32(static_cast<const std::uint8_t*>(payload));
        }
        return 1;
    }

    std::int64_t players = 0;
    std::int32_t ownId = 0;
};

struct Joined
{
    kxNetClient client;
    kxClientNode node;
    RelayCounter counter;
};

void BM_LobbyRelay(benchmark::State& state)
{
    HostedLobby host;
    if (host.lobby == nullptr)
    {
        state.SkipWithError("no GL device for the select menu, or no listening socket");
        return;
    }
    kxNewCarMPSection& lobby = *host.lobby;
    const auto pumpHost = [&] { lobby.Update(0.0f); };

    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Joined>> joined;
    for (std::size_t i = 0; i < count; ++i)
    {
        auto& j = *joined.emplace_back(std::make_unique<Joined>());
        j.node.AttachClient(&j.client);
        j.node.defaultHandler = &j.counter;
        j.client.Connect(u"127.0.0.1", host.Port());
    }
    // Everyone logged in and listed by the host's lobby.
    for (int i = 0; i < 100000 && lobby.players.size() < count + 1; ++i)
    {
        pumpHost();
        for (auto& j : joined)
        {
            j->client.Update(0.0f, true);
        }
    }
    if (lobby.players.size() != count + 1)
    {
        state.SkipWithError("the clients did not log in");
        return;
    }

    std::vector<std::vector<std::uint8_t>> messages;
    for (auto& j : joined)
    {
        kxPlayerRecord record;
        record.id = j->counter.ownId;
        record.name = u"Player " + std::u16string(1, static_cast<char16_t>(u'A' + messages.size()));
        std::uint8_t bytes[kPlayerMessageSize];
        WritePlayerMessage(record, bytes);
        messages.emplace_back(bytes, bytes + kPlayerMessageSize);
    }
    const auto heard = [&] {
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        for (auto& j : joined)
        {
            least = std::min(least, j->counter.players);
        }
        return least;
    };

    std::int64_t rounds = 0;
    for (auto _ : state)
    {
        const std::int64_t target = heard() + static_cast<std::int64_t>(kBatch * count);
        lobby.Update(static_cast<float>(kBatch) / kxNewCarMPSection::kChoicesPerSecond);
        const std::uint8_t ping = 0;
        for (auto& j : joined)
        {
            j->node.Send(kServerTarget, static_cast<std::int32_t>(kxLobbyPingMessage.Id()), &ping, kLobbyPingSize);
        }
        for (int b = 0; b < kBatch; ++b)
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                joined[i]->node.Send(kServerTarget, static_cast<std::int32_t>(kxPlayerMessage.Id()),
                                     messages[i].data(), kPlayerMessageSize);
            }
        }
        while (heard() < target)
        {
            pumpHost();
            for (auto& j : joined)
            {
                j->client.Update(0.0f, true);
            }
        }
        ++rounds;
    }
    const auto sent = rounds * kBatch * static_cast<std::int64_t>(count);
    state.SetItemsProcessed(sent * static_cast<std::int64_t>(count + 1));
    state.counters["sent"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);

    for (auto& j : joined)
    {
        j->client.Disconnect();
    }
}

} // namespace

BENCHMARK(BM_LobbyRelay)->Arg(3)->UseRealTime();
