// Car snapshots in a network game of 32 cars. Round: the host writes every car's snapshot and queues it for
// 7 peers (one car is each peer's own and skips it). Apply: a client's node hands 32 snapshots, as the
// transport delivers them, to its copies of the cars. Dispatch: the same 32 frames of 68 bytes to an entity
// that only counts them, the bare cost the apply is measured against.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "support/NetworkCarGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/net/Socket.h"

namespace
{

// The benchmark's argument picks one of three modes over the same 32 cars. Mode 0 connects real
// loopback sockets to a server and times SendSnapshot on each car; modes 1 and 2 write each car's
// snapshot once, then time a client node dispatching those bytes to the cars or to a counting
// entity. Cars are made in whatever registry GameEntities points to, so that global and CarGame
// are set before MakeCars. The nodes own nothing that outlasts the run: each mode deletes its
// entities before the globals are cleared.
constexpr int kSnapshotCars = 32;
constexpr int kPeers = 7;


class SnapshotCounter : public kxEntity
{
    KX_DECLARE_TYPE(SnapshotCounter)
    KX_DECLARE_HANDLERS(SnapshotCounter, kxEntity, kxOn<kxCarData, &SnapshotCounter::OnData>)

public:
    void OnData(void* payload, std::int32_t size, std::int32_t)
    {
        // Makes the payload count as used, so the compiler cannot drop the work of handing it
        // over.
        benchmark::DoNotOptimize(payload);
        bytes += size;
        ++count;
    }
    std::int64_t count = 0;
    std::int64_t bytes = 0;
};

// Wheels, gear ratios and torque are left out because these cars are never stepped; they only
// write, send and take snapshots.
void MakeSnapshotType(kxCarType& type)
{
    type.name = u"Bench";
    type.mass = 1300.0f;
    type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 6.0f, 22.0f}};
    type.skins.resize(1);
    type.gearCount = 5;
}

// 32 cars in the current registry (GameEntities) and world, spread out and moving.
std::vector<kxCar*> MakeCars(kxCarType& type)
{
    // The list only points at the cars. DeleteAll on the registry frees them, after which these
    // pointers are dead.
    std::vector<kxCar*> cars;
    for (int i = 0; i < kSnapshotCars; ++i)
    {
        auto* car = new kxCar(&type, 0, true);
        // Eight columns by four rows, 100 units apart: car 31 stands at x = 700, z = 300.
        car->Spawn(Vec3{static_cast<float>(i % 8) * 100.0f, 0.0f, static_cast<float>(i / 8) * 100.0f},
                   IdentityQuaternion, Vec3{0.0f, 0.0f, -200.0f}, 0);
        // Set after Spawn, so these values replace whatever it left in the fields.
        car->throttle = 0.7f;
        car->steer = 0.1f;
        car->targetRpm = 4200.0f;
        car->teleportCount = 0;
        cars.push_back(car);
    }
    return cars;
}

void DeleteAll(kxEntityManager& entities)
{
    // Each Delete changes the map, so no iterator is kept across it.
    while (!entities.entities.empty())
    {
        entities.Delete(entities.entities.begin()->second);
    }
}

void BM_CarSnapshots(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    kxPhysicsWorld physics;
    GamePhysics = &physics;
    // Declared before the nodes and so destroyed after them, since the cars keep its address.
    kxCarType type;
    MakeSnapshotType(type);
    std::vector<platform::net::Socket> peers;
    kxServerNode hostNode;
    kxNetServer server;
    NetworkCarGame role;
    kxClientNode playerNode;
    if (mode == 0)
    {
        namespace net = platform::net;
        hostNode.AttachServer(&server);
        // Port 0 lets the system pick a free port, which Port() then gives to the connecting
        // sockets.
        if (!server.Start(u"127.0.0.1", 0, false))
        {
            state.SkipWithError("no listening socket");
            return;
        }
        for (int p = 0; p < kPeers; ++p)
        {
            const net::Socket peer = net::OpenSocket(net::SocketKind::Stream);
            if (net::Connect(peer, htonl(INADDR_LOOPBACK), server.Port()) != 0)
            {
                state.SkipWithError("no connection");
                return;
            }
            peers.push_back(peer);
            // Updates the server until this connection shows among its peers, so the peers exist
            // before cars are assigned to them: for p = 0 it runs until there is one peer, for p =
            // 6 until there are seven.
            while (static_cast<int>(server.Peers().size()) <= p)
            {
                server.Update(0.0f);
            }
        }
        GameEntities = &hostNode;
        role.server = &hostNode;
        CarGame = &role;
        std::vector<kxCar*> cars = MakeCars(type);
        for (int p = 0; p < kPeers; ++p)
        {
            // Cars 0 to 6 get one owner each. As an owner is skipped, a round queues 32 * 7 - 7 =
            // 217 snapshots.
            cars[static_cast<std::size_t>(p)]->ownerPeer = server.Peers()[static_cast<std::size_t>(p)]->peerId;
        }
        for (auto _ : state)
        {
            for (kxCar* car : cars)
            {
                car->SendSnapshot();
            }
            state.PauseTiming();
            for (const std::unique_ptr<kxNetPeer>& peer : server.Peers())
            {
                // The server is not updated inside the loop, so nothing else drains these queues;
                // left alone they would grow with each round and change the timing. Emptying them
                // is not timed.
                peer->unreliable.clear();
            }
            state.ResumeTiming();
        }
        // An item is one car's snapshot, however many peers it is queued for.
        state.SetItemsProcessed(state.iterations() * kSnapshotCars);
        DeleteAll(hostNode);
        server.Stop();
        for (const net::Socket peer : peers)
        {
            net::CloseSocket(peer);
        }
    }
    else
    {
        GameEntities = &playerNode;
        // Without a server the role is a client's, as the apply needs.
        role.server = nullptr;
        CarGame = &role;
        std::vector<kxCar*> cars = MakeCars(type);
        auto* counter = new SnapshotCounter();
        playerNode.Add(counter);
        std::vector<std::vector<std::uint8_t>> frames;
        for (kxCar* car : cars)
        {
            std::uint8_t snapshot[kCarDataSize];
            car->WriteSnapshot(snapshot);
            // Copies the bytes out, because the stack buffer is gone at the end of each turn.
            frames.emplace_back(snapshot, snapshot + kCarDataSize);
        }
        for (auto _ : state)
        {
            for (std::size_t i = 0; i < frames.size(); ++i)
            {
                // Mode 1 gives each frame back to the car that wrote it; mode 2 sends the same
                // frames to the counter, so the two differ only in the handler's work.
                const std::int32_t target = mode == 1 ? cars[i]->id : counter->id;
                playerNode.Dispatch(target, kxCarData.Id(), frames[i].data(), kCarDataSize);
            }
        }
        state.SetItemsProcessed(state.iterations() * kSnapshotCars);
        DeleteAll(playerNode);
    }
    // Cleared only now, after the cars that may use them while being deleted.
    CarGame = nullptr;
    GameEntities = nullptr;
    GamePhysics = nullptr;
    state.SetLabel(mode == 0 ? "host round, 32 cars to 7 peers" : mode == 1 ? "client apply" : "bare dispatch");
}
BENCHMARK(BM_CarSnapshots)->Arg(0)->Arg(1)->Arg(2);

} // namespace
