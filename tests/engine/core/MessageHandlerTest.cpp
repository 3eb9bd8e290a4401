#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/core/WideString.h"
#include "support/HeldClock.h"
#include "support/LogCapture.h"
#include "support/TestEntityManager.h"

namespace
{

// Three generations: the base draws and destroys itself on kxFinalUpdate, the derived class updates and
// reads input, the sealed class handles kxSceneAdd and deliberately has no fallback to its bases.
class kxTestBase : public kxEntity
{
    KX_DECLARE_TYPE(kxTestBase)
    KX_DECLARE_HANDLERS(kxTestBase, kxEntity, kxOn<kxRender, &kxTestBase::OnRender>,
                        kxOn<kxFinalUpdate, &kxEntity::Destroy>)
public:
    explicit kxTestBase(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~kxTestBase() override
    {
        if (destroyed != nullptr)
        {
            ++*destroyed;
        }
    }
    void OnRender(const kxRenderPayload* payload) { renderedPass = payload->passIndex; }

    int* destroyed;
    int renderedPass = -1;
};

class kxTestDerived : public kxTestBase
{
    KX_DECLARE_TYPE(kxTestDerived)
    KX_DECLARE_HANDLERS(kxTestDerived, kxTestBase, kxOn<kxUpdate, &kxTestDerived::OnUpdate>,
                        kxOn<kxUserInput, &kxTestDerived::OnInput>)
public:
    // Its input may come from any peer, in up to 64 bytes.
    static bool AcceptsPeerMessage(kxMessageHandler*, std::int32_t messageId, std::int32_t size, std::int32_t sender)
    {
        static constexpr kxPeerMessage kDeclared[] = {{&kxUserInput, kxPeerFrom::AnyPeer, 0, 64}};
        return AdmitsPeerMessage(kDeclared, messageId, size, sender);
    }

    using kxTestBase::kxTestBase;
    void OnUpdate(const float* dt) { time += *dt; }
    void OnInput(void* payload, std::int32_t size, std::int32_t sender)
    {
        inputPayload = payload;
        inputSize = size;
        inputSender = sender;
    }

    float time = 0.0f;
    void* inputPayload = nullptr;
    std::int32_t inputSize = 0;
    std::int32_t inputSender = 0;
};

class kxTestSealed : public kxTestDerived
{
    KX_DECLARE_TYPE(kxTestSealed)
    KX_DECLARE_HANDLERS(kxTestSealed, kxEntity, kxOn<kxSceneAdd, &kxTestSealed::OnSceneAdd>)
public:
    void OnSceneAdd() { ++added; }
    int added = 0;
};

TEST(MessageHandler, UnhandledMessagesFallToTheHandlerBase)
{
    kxTestDerived derived;
    kxTestSealed sealed;
    struct Case
    {
        const kxTypeName& message;
        bool derivedHandles;
        bool sealedHandles;
    };
    const Case cases[] = {
        {kxUpdate, true, false},   {kxUserInput, true, false}, {kxRender, true, false},
        {kxFinalUpdate, true, false}, {kxSceneAdd, false, true},  {kxSceneDel, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message.name.begin(), c.message.name.end()));
        EXPECT_EQ(derived.CanHandle(c.message.id), c.derivedHandles);
        EXPECT_EQ(sealed.CanHandle(c.message.id), c.sealedHandles);
    }

    // The base's handler runs on the derived entity.
    kxRenderPayload pass;
    pass.passIndex = 7;
    EXPECT_EQ(derived.Handle(kxRender.id, &pass, sizeof pass, 0), 1);
    EXPECT_EQ(derived.renderedPass, 7);
    EXPECT_EQ(sealed.Handle(kxRender.id, &pass, sizeof pass, 0), 0);
    EXPECT_EQ(sealed.renderedPass, -1);
    EXPECT_EQ(sealed.Handle(kxSceneAdd.id, nullptr, 1, 0), 1);
    EXPECT_EQ(sealed.added, 1);

    // Identifiers that name nothing, 0 included, are simply not handled.
    for (const std::int32_t unknown : {0, -1, 12345})
    {
        EXPECT_FALSE(derived.CanHandle(unknown));
        EXPECT_EQ(derived.Handle(unknown, nullptr, 0, 0), 0);
    }

    std::u16string name = u"overwritten";
    EXPECT_EQ(sealed.GetTypeName(name), u"kxTestSealed");
    EXPECT_EQ(sealed.GetTypeId(), HashTypeName("kxTestSealed"));
}

TEST(MessageHandler, HandlerShapesReceiveWhatTheyAskFor)
{
    kxTestDerived entity;
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(entity.Handle(kxUserInput.id, bytes, 8, 42), 1);
    EXPECT_EQ(entity.inputPayload, bytes);
    EXPECT_EQ(entity.inputSize, 8);
    EXPECT_EQ(entity.inputSender, 42);

    float dt = 0.25f;
    entity.Handle(kxUpdate.id, &dt, 4, 0);
    EXPECT_FLOAT_EQ(entity.time, 0.25f);

    // A typed handler never reads past the payload it was given: a short or missing payload is logged and
    // the handler does not run (the entry still answers for the class).
    LogCapture log(1);
    EXPECT_EQ(entity.Handle(kxUpdate.id, &dt, 2, 0), 1);
    EXPECT_EQ(entity.Handle(kxUpdate.id, nullptr, 4, 0), 1);
    EXPECT_FLOAT_EQ(entity.time, 0.25f);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], u"kxTestDerived: message payload of 2 bytes dropped, 4 expected");
}

// Counts what reaches its handlers; declares an update from the host, a render pass (handled by the base's
// table) from the peer that owns it, and a scene add from any peer with no payload.
class kxPeerProbe : public kxTestBase
{
    KX_DECLARE_TYPE(kxPeerProbe)
    KX_DECLARE_HANDLERS(kxPeerProbe, kxTestBase, kxOn<kxUpdate, &kxPeerProbe::Count>,
                        kxOn<kxSceneAdd, &kxPeerProbe::Count>, kxOn<kxSceneDel, &kxEntity::Destroy>)
public:
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender)
    {
        static constexpr kxPeerMessage kDeclared[] = {
            {&kxUpdate, kxPeerFrom::Host, 4, 4},
            {&kxRender, kxPeerFrom::Owner, sizeof(kxRenderPayload), sizeof(kxRenderPayload)},
            {&kxSceneAdd, kxPeerFrom::AnyPeer, 0, 0},
        };
        return AdmitsPeerMessage(kDeclared, messageId, size, sender, static_cast<kxPeerProbe*>(receiver)->ownerPeer);
    }

    explicit kxPeerProbe(int* destroyed) : kxTestBase(destroyed) {}
    void Count() { ++counted; }

    std::int32_t ownerPeer = 7;
    int counted = 0;
};

// A receiver that declares nothing: everything a peer sends it is refused.
class kxSilentProbe : public kxEntity
{
    KX_DECLARE_TYPE(kxSilentProbe)
    KX_DECLARE_HANDLERS(kxSilentProbe, kxEntity, kxOn<kxSceneDel, &kxEntity::Destroy>)
};

TEST(MessageHandler, FramesFromPeersRunOnlyWhatTheClassDeclaresFromWhomAndAtWhatSize)
{
    struct Case
    {
        const kxTypeName& message;
        std::int32_t size;
        std::int32_t sender;
        bool runs;
    };
    const Case cases[] = {
        {kxUpdate, 4, kHostSender, true},     {kxUpdate, 4, 7, false},          // from the host only
        {kxUpdate, 3, kHostSender, false},    {kxUpdate, 8, kHostSender, false}, // at its size only
        {kxRender, static_cast<std::int32_t>(sizeof(kxRenderPayload)), 7, true}, // from its owner
        {kxRender, static_cast<std::int32_t>(sizeof(kxRenderPayload)), 8, false},
        {kxRender, static_cast<std::int32_t>(sizeof(kxRenderPayload)), kHostSender, false},
        {kxSceneAdd, 0, 9, true},             {kxSceneAdd, 0, kHostSender, false}, // any peer, not the host
        {kxSceneDel, 0, kHostSender, false},  {kxSceneDel, 0, 7, false},        // undeclared
        {kxFinalUpdate, 0, 7, false},         {kxUserInput, 4, 7, false},
    };
    int destroyed = 0;
    auto* probe = new kxPeerProbe(&destroyed);
    kxRenderPayload pass;
    pass.passIndex = 3;
    std::uint8_t bytes[64] = {};
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message.name.begin(), c.message.name.end()) + " from " + std::to_string(c.sender));
        const int before = probe->counted + (probe->renderedPass == 3 ? 1 : 0);
        const std::int64_t refused = RefusedPeerMessages();
        void* payload = &c.message == &kxRender ? static_cast<void*>(&pass) : bytes;
        EXPECT_EQ(probe->Handle(c.message.Id(), payload, c.size, c.sender), c.runs ? 1 : 0);
        EXPECT_EQ(probe->counted + (probe->renderedPass == 3 ? 1 : 0), before + (c.runs ? 1 : 0));
        EXPECT_EQ(RefusedPeerMessages(), refused + (c.runs ? 0 : 1));
        probe->renderedPass = -1;
    }
    EXPECT_EQ(destroyed, 0) << "a peer's scene removal deleted it";
    EXPECT_TRUE(log.Has(u"kxPeerProbe 0: message "));

    // Local sends (sender 0) are never asked about.
    EXPECT_EQ(probe->Handle(kxFinalUpdate.Id(), nullptr, 0, 0), 1);
    EXPECT_EQ(destroyed, 1);

    // A class that declares nothing refuses everything, whatever its handlers.
    kxSilentProbe silent;
    for (const std::int32_t sender : {kHostSender, 3, 1000})
    {
        EXPECT_EQ(silent.Handle(kxSceneDel.Id(), nullptr, 0, sender), 0);
    }
}

// Every refused frame is counted; the lines are the senders', a burst and then a line a second each,
// whatever message they name, what is held back told in one line per sender in place of a line.
TEST(MessageHandler, RefusedFramesAreCountedAllAndLoggedAsTheSendersLines)
{
    HeldClock clock;
    kxSilentProbe silent;
    LogCapture log;
    const std::int64_t refused = RefusedPeerMessages();
    const auto flood = [&] {
        for (int i = 0; i < 100; ++i)
        {
            for (const std::int32_t sender : {11, 12})
            {
                for (const kxTypeName* message : {&kxSceneDel, &kxUpdate})
                {
                    silent.Handle(message->Id(), nullptr, 0, sender);
                }
            }
        }
    };
    const auto burst = static_cast<std::size_t>(kxLogManager::kSourceBurst);
    flood();
    EXPECT_EQ(RefusedPeerMessages(), refused + 400);
    EXPECT_EQ(log.Lines().size(), 2 * burst) << "each sender's burst";
    clock.milliseconds += 999;
    flood();
    EXPECT_EQ(log.Lines().size(), 2 * burst);
    clock.milliseconds += 1;
    flood();
    ASSERT_EQ(log.Lines().size(), 2 * burst + 2) << "a second later, a summary each";
    EXPECT_EQ(log.Lines()[2 * burst], FormatWide("%d more lines from peer 11 suppressed", 400 - static_cast<int>(burst)));
    EXPECT_EQ(RefusedPeerMessages(), refused + 1200);
}

class kxCacheProbe : public kxEntity
{
    KX_DECLARE_TYPE(kxCacheProbe)
    KX_DECLARE_HANDLERS(kxCacheProbe, kxEntity, kxOn<kxSceneAdd, &kxCacheProbe::Hit>,
                        kxOn<kxUpdate, &kxCacheProbe::Hit>, kxOn<kxRender, &kxCacheProbe::Hit>)
public:
    void Hit() { ++hits; }
    int hits = 0;
};

TEST(MessageHandler, OneEntryCacheFollowsTheLastHit)
{
    using Table = kxHandlerTableOf<kxCacheProbe>;
    kxCacheProbe probe;
    EXPECT_EQ(Table::Cached()->messageId, 0); // matches nothing before the first lookup

    EXPECT_TRUE(probe.CanHandle(kxUpdate.id)); // scanned
    EXPECT_EQ(Table::Cached(), &Table::Entry(1));
    EXPECT_EQ(probe.Handle(kxUpdate.id, nullptr, 0, 0), 1); // from the cache
    EXPECT_EQ(Table::Cached(), &Table::Entry(1));

    EXPECT_EQ(probe.Handle(kxRender.id, nullptr, 0, 0), 1); // another message moves it
    EXPECT_EQ(Table::Cached(), &Table::Entry(2));
    EXPECT_FALSE(probe.CanHandle(kxSceneDel.id)); // a miss leaves it
    EXPECT_EQ(Table::Cached(), &Table::Entry(2));
    EXPECT_EQ(probe.hits, 2);
}

class kxRegisteredOnce : public kxEntity
{
    KX_DECLARE_TYPE(kxRegisteredOnce)
    KX_DECLARE_HANDLERS(kxRegisteredOnce, kxEntity, kxOn<kxUpdate, &kxRegisteredOnce::Tick>,
                        kxOn<kxRender, &kxRegisteredOnce::Tick>)
public:
    void Tick() {}
};

TEST(MessageHandler, TableHoldsOneEntryPerMessageInDeclarationOrder)
{
    using Table = kxHandlerTableOf<kxRegisteredOnce>;
    EXPECT_EQ(Table::Count(), 0u); // nothing until the first object is built
    std::vector<kxRegisteredOnce> objects(1000);
    std::vector<kxRegisteredOnce> copies(objects); // copies register too, and change nothing
    ASSERT_EQ(Table::Count(), 2u);
    EXPECT_EQ(Table::Entry(0).messageId, kxUpdate.Id());
    EXPECT_EQ(Table::Entry(1).messageId, kxRender.Id());
}

class kxRegisteredRace : public kxEntity
{
    KX_DECLARE_TYPE(kxRegisteredRace)
    KX_DECLARE_HANDLERS(kxRegisteredRace, kxEntity, kxOn<kxSceneAdd, &kxRegisteredRace::Tick>,
                        kxOn<kxUpdate, &kxRegisteredRace::Tick>, kxOn<kxRender, &kxRegisteredRace::Tick>,
                        kxOn<kxFinalUpdate, &kxRegisteredRace::Tick>)
public:
    void Tick() { ++ticks; }
    int ticks = 0;
};

TEST(MessageHandler, ClassesRegisterOnceWhenBuiltOnManyThreadsAtOnce)
{
    using Table = kxHandlerTableOf<kxRegisteredRace>;
    ASSERT_EQ(Table::Count(), 0u);
    const kxTypeName* messages[] = {&kxSceneAdd, &kxUpdate, &kxRender, &kxFinalUpdate};
    std::atomic<bool> go{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            while (!go.load())
            {
                std::this_thread::yield();
            }
            // Every object must answer every message as soon as its constructor returns, on its own
            // thread, while other threads may still be registering and looking up.
            for (int i = 0; i < 200; ++i)
            {
                kxRegisteredRace object;
                for (const kxTypeName* message : messages)
                {
                    if (object.Handle(message->id, nullptr, 0, 0) != 1)
                    {
                        ++misses;
                    }
                }
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(misses.load(), 0);
    ASSERT_EQ(Table::Count(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Table::Entry(i).messageId, static_cast<std::int32_t>(messages[i]->id));
    }
}

TEST(MessageHandler, RegistrationIsNeverCopied)
{
    TestEntityManager manager;
    kxTestDerived original;
    manager.Add(&original);
    ASSERT_EQ(original.owner, &manager);

    kxTestDerived copy(original);
    EXPECT_EQ(copy.owner, nullptr);
    EXPECT_EQ(copy.id, 0);
    kxTestDerived assigned;
    assigned = original;
    EXPECT_EQ(assigned.owner, nullptr);
    EXPECT_EQ(assigned.id, 0);
    manager.Remove(&original);
}

TEST(MessageHandler, UnregisteredEntityIsDestroyedAtOnce)
{
    int destroyed = 0;
    auto* entity = new kxTestDerived(&destroyed);
    entity->Destroy(nullptr);
    EXPECT_EQ(destroyed, 1);

    // The same through a table entry mapped to Destroy.
    entity = new kxTestDerived(&destroyed);
    EXPECT_EQ(entity->Handle(kxFinalUpdate.id, nullptr, 0, 0), 1);
    EXPECT_EQ(destroyed, 2);
}

} // namespace
