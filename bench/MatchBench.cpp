// The start of a network match: kxMPCreateCar on the host building 32 players' cars of the sample types,
// each with its player slot and driver, and the create-car message for the peers; then a peer's node building
// the same cars from that message. The sample types and the debris model are loaded beforehand, as in a game
// folder. The counters give each side's milliseconds per round.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"
#include "platform/core/CodePage.h"
#include "support/TestEntityManager.h"
#include "tools/cartype/SampleCars.h"

namespace
{

// One side of the match: its entities, the side node and its spawn points, and the match parameter.
struct Side
{
    explicit Side(std::int64_t players)
    {
        GameEntities = &entities;
        node = new kxMPCreateCar();
        entities.Add(node);
        for (int i = 0; i < 8; ++i)
        {
            auto* point = new kxTriggerTarget();
            point->position = Vec3{60.0f * static_cast<float>(i), 0.0f, 0.0f};
            entities.Add(point);
            node->spawnPoints.push_back(point->id);
        }
        match = new kxScriptMPCarParameter();
        for (std::int64_t i = 0; i < players; ++i)
        {
            const kxCarType& type = *CarTypes[static_cast<std::size_t>(i) % CarTypes.size()];
            match->players.push_back({static_cast<std::int32_t>(i + 3), u"Player", type.name, 0});
        }
        entities.Add(match);
        GameEntities = nullptr;
    }

    // Everything the round made goes; the node, its spawn points and the parameter stay.
    void Clear()
    {
        GameEntities = &entities;
        std::vector<std::int32_t> made;
        for (const auto& [id, entity] : entities.entities)
        {
            if (dynamic_cast<kxTrigger*>(entity) == nullptr && entity != match)
            {
                made.push_back(id);
            }
        }
        // Deleting one may take others with it: each is looked up afresh.
        for (const std::int32_t id : made)
        {
            entities.DeleteById(id);
        }
        node->createdCars.clear();
        GameEntities = nullptr;
    }

    TestEntityManager entities;
    kxMPCreateCar* node = nullptr;
    kxScriptMPCarParameter* match = nullptr;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MPRoundStart(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-match-" + std::to_string(::getpid()));
    const std::u16string root = platform::Utf16FromUtf8(folder.string()) + u"/";
    std::filesystem::create_directories(folder / "Models");
    if (!WriteDamageModel(root))
    {
        state.SkipWithError("the debris model was not written");
        return;
    }
    for (const SampleCarType& car : SampleCarTypes())
    {
        if (!WriteSampleCar(root, car))
        {
            state.SkipWithError("the sample cars were not written");
            return;
        }
    }
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(root));
    LoadCarTypes(false);
    if (CarTypes.empty())
    {
        state.SkipWithError("the car types did not load");
        return;
    }
    {
        Side host(state.range(0));
        Side peer(state.range(0));
        double hostTime = 0.0;
        double peerTime = 0.0;
        for (auto _ : state)
        {
            GameEntities = &host.entities;
            auto start = std::chrono::steady_clock::now();
            std::int32_t subject = host.match->id;
            kxSend(host.node, kxTriggerMessage, subject);
            // The message the host sends, as the peer receives it.
            kxMPCreateCarPayload message;
            message.subject = peer.match->id;
            for (std::size_t i = 0; i < host.node->createdCars.size(); ++i)
            {
                message.cars[i] = host.node->createdCars[i] + 100000;
                message.spawnPoints[i] = peer.node->spawnPoints[i % peer.node->spawnPoints.size()];
            }
            hostTime += MillisecondsSince(start);
            GameEntities = &peer.entities;
            start = std::chrono::steady_clock::now();
            peer.node->Handle(static_cast<std::int32_t>(kxMPCreateCarMessage.Id()), &message,
                              static_cast<std::int32_t>(sizeof message), kHostSender);
            peerTime += MillisecondsSince(start);
            state.PauseTiming();
            if (peer.node->createdCars.size() != static_cast<std::size_t>(state.range(0)))
            {
                state.SkipWithError("the peer did not build every car");
            }
            host.Clear();
            peer.Clear();
            state.ResumeTiming();
        }
        const auto rounds = static_cast<double>(state.iterations());
        state.counters["host_ms"] = rounds > 0 ? hostTime / rounds : 0.0;
        state.counters["peer_ms"] = rounds > 0 ? peerTime / rounds : 0.0;
    }
    GameEntities = nullptr;
    FreeCarTypes();
    kxFileSystem::RemoveAllSources();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MPRoundStart)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
