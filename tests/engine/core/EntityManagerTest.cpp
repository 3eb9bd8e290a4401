/*
 * Checks how the entity manager hands out identifiers, sends messages, postpones deletions and
 * keeps its listeners informed, with a small check of EraseFirstValue at the end. Probe entities
 * write what happens to them into one journal, and the tests compare it with an exact sequence, so
 * order matters as much as content. Deleting an entity sends kxSceneDel at once, but during a
 * broadcast the destruction waits until the outermost one ends. Heap probes still registered when
 * a test ends are deleted by the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/core/VectorHelpers.h"
#include "support/LogCapture.h"
#include "support/TestEntityManager.h"

namespace
{

using Journal = std::vector<std::string>;

// Writes what happens to it into a journal; a test may give it something to do on kxUpdate.
class kxProbe : public kxEntity
{
    KX_DECLARE_TYPE(kxProbe)
    KX_DECLARE_HANDLERS(kxProbe, kxEntity, kxOn<kxSceneAdd, &kxProbe::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxProbe::OnSceneDel>, kxOn<kxUpdate, &kxProbe::OnUpdate>)
public:
    kxProbe(std::string name, Journal* journal) : name(std::move(name)), journal(journal) {}
    // Writes through the journal pointer, so the journal must outlive every probe, including those
    // on the stack.
    ~kxProbe() override { Note("destroyed"); }

    void OnSceneAdd() { Note("add"); }
    void OnSceneDel()
    {
        Note("del");
        if (onSceneDel)
        {
            onSceneDel(*this);
        }
    }
    void OnUpdate()
    {
        Note("update");
        if (onUpdate)
        {
            onUpdate(*this);
        }
    }
    void Note(const char* what) { journal->push_back(name + " " + what); }

    std::string name;
    Journal* journal;
    std::function<void(kxProbe&)> onUpdate;
    std::function<void(kxProbe&)> onSceneDel;
};

// Draws as well; updates through its base's handler.
class kxProbeCar : public kxProbe
{
    KX_DECLARE_TYPE(kxProbeCar)
    KX_DECLARE_HANDLERS(kxProbeCar, kxProbe, kxOn<kxRender, &kxProbeCar::OnRender>)
public:
    using kxProbe::kxProbe;
    void OnRender() { Note("render"); }
};

// Accepts none of the scene or update messages.
class kxScenery : public kxEntity
{
    KX_DECLARE_TYPE(kxScenery)
    KX_DECLARE_HANDLERS(kxScenery, kxEntity, kxOn<kxRender, &kxScenery::OnRender>)
public:
    void OnRender() {}
};

class EntityManagerTest : public ::testing::Test
{
protected:
    // Entities are deleted here, in the body, while the journal, the manager and the update group
    // are still alive. begin() is read afresh each round because Delete takes the entry out of the
    // map.
    ~EntityManagerTest() override
    {
        while (!manager.entities.empty())
        {
            manager.Delete(manager.entities.begin()->second);
        }
    }
    // The caller holds the only pointer until the probe is added; one that is never added or is
    // removed again must be deleted by the test.
    kxProbe* Probe(const char* name) { return new kxProbe(name, &journal); }
    kxProbeCar* Car(const char* name) { return new kxProbeCar(name, &journal); }
    // Returns the sum of the handler results. A probe's handler contributes 1, so the result is
    // the number of probes updated.
    int Update(kxEntityManager& target)
    {
        float dt = 0.0133f;
        return target.Broadcast(kxUpdate.id, &dt, sizeof dt, 0);
    }

    Journal journal;
    TestEntityManager manager{1000};
    // Listeners are not owned by their manager and never leave it: they must outlive its entities.
    kxMessageGroup updates;
};

TEST_F(EntityManagerTest, AddRegistersAnnouncesAndFinds)
{
    kxProbe* first = Probe("a");
    auto* scenery = new kxScenery;
    EXPECT_EQ(manager.Add(first), 1); // kxSceneAdd ran
    EXPECT_EQ(manager.Add(scenery), 0); // registered, but has no kxSceneAdd handler
    EXPECT_EQ(first->id, 1000);
    EXPECT_EQ(scenery->id, 1001);
    EXPECT_EQ(first->owner, &manager);
    EXPECT_EQ(manager.AddWithId(Probe("b"), -7), 1);
    EXPECT_EQ(journal, (Journal{"a add", "b add"}));
    EXPECT_EQ(IdNameRegistrySnapshot().at(kxSceneAdd.Id()), u"kxSceneAdd");

    EXPECT_EQ(manager.FindEntity(1000), first);
    EXPECT_EQ(manager.FindEntity(0), nullptr);
    EXPECT_EQ(manager.FindEntity(4242), nullptr);
    EXPECT_EQ(kxEntityManager::FindEntity(&manager, -7)->id, -7);
    EXPECT_EQ(kxEntityManager::FindEntity(nullptr, 1000), nullptr);

    // The result is that of the handler. An entity without a handler for the message and an
    // identifier nobody has both give 0, so the caller cannot tell them apart.
    EXPECT_EQ(manager.HandleById(1000, kxUpdate.id, nullptr, 0, 0), 1);
    EXPECT_EQ(manager.HandleById(1001, kxUpdate.id, nullptr, 0, 0), 0);
    EXPECT_EQ(manager.HandleById(4242, kxUpdate.id, nullptr, 0, 0), 0);

    // kxSceneAdd alone registers nothing.
    kxProbe loose("loose", &journal);
    EXPECT_EQ(manager.SendSceneAdd(&loose), 1);
    EXPECT_EQ(loose.owner, nullptr);
    EXPECT_EQ(manager.entities.size(), 3u);
}

// A negative identifier is reset to 0 on removal, while a positive one stays with the entity.
TEST_F(EntityManagerTest, RemoveClearsOnlyNegativeIdentifiers)
{
    struct Case
    {
        std::int32_t id;
        std::int32_t idAfter;
    };
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit in
    // an int, so its negation would have a wider type.
    for (const Case c : {Case{-2147483647 - 1, 0}, Case{-5, 0}, Case{7, 7}})
    {
        kxProbe probe("p", &journal);
        manager.AddWithId(&probe, c.id);
        EXPECT_TRUE(manager.Remove(&probe));
        EXPECT_EQ(probe.id, c.idAfter);
        EXPECT_EQ(probe.owner, nullptr);
        EXPECT_EQ(manager.FindEntity(c.id), nullptr);
        EXPECT_EQ(journal.back(), "p del");
        EXPECT_EQ(IdNameRegistrySnapshot().count(kxSceneDel.Id()), 1u);
        EXPECT_FALSE(manager.Remove(&probe));
    }
}

TEST_F(EntityManagerTest, SecondEntityUnderATakenIdentifierNeverDisplacesTheFirst)
{
    kxProbe* first = Probe("first");
    kxProbe* second = Probe("second");
    manager.AddWithId(first, 5);
    manager.AddWithId(second, 5);
    // The second entity gets the identifier and the owner although the map keeps pointing at the
    // first, so a lookup by its identifier finds another entity.
    EXPECT_EQ(second->id, 5);
    EXPECT_EQ(second->owner, &manager);
    EXPECT_EQ(manager.FindEntity(5), first);

    // Neither removing nor destroying the second one may erase the first one's entry.
    EXPECT_FALSE(manager.Remove(second));
    EXPECT_EQ(manager.FindEntity(5), first);
    manager.AddWithId(second, 5);
    delete second;
    EXPECT_EQ(manager.FindEntity(5), first);
}

TEST_F(EntityManagerTest, AddPassesOverIdentifiersTakenUnderThem)
{
    manager.AddWithId(Probe("given"), 1000);
    manager.AddWithId(Probe("given too"), 1001);
    kxProbe* added = Probe("added");
    // The counter starts at 1000, finds 1000 and 1001 occupied and moves on to 1002.
    manager.Add(added);
    EXPECT_EQ(added->id, 1002);
    EXPECT_EQ(manager.FindEntity(1002), added);
    EXPECT_EQ(manager.entities.size(), 3u);
}

TEST_F(EntityManagerTest, BroadcastRunsInIdentifierOrderAndSumsTheResults)
{
    manager.AddWithId(Probe("ten"), 10);
    manager.AddWithId(Car("minus"), -3);
    manager.AddWithId(new kxScenery, 1);
    manager.AddWithId(Probe("two"), 2);
    journal.clear();

    // Identifiers run -3, 1, 2, 10. The scenery at 1 has no update handler and adds 0, so the
    // three probes make 3.
    EXPECT_EQ(Update(manager), 3);
    EXPECT_EQ(journal, (Journal{"minus update", "two update", "ten update"}));
    EXPECT_EQ(manager.Broadcast(kxRender.id, nullptr, 0, 0), 2); // the car and the scenery

    journal.clear();
    EXPECT_EQ(manager.Broadcast(kxFinalUpdate.id, nullptr, 4, 0), 0);
    EXPECT_TRUE(journal.empty());

    std::vector<kxMessageHandler*> accepting;
    manager.CollectAccepting(kxRender.id, accepting);
    ASSERT_EQ(accepting.size(), 2u);
    EXPECT_EQ(accepting[0]->id, -3);
    EXPECT_EQ(accepting[1]->id, 1);
}

TEST_F(EntityManagerTest, DeletionDuringABroadcastWaitsForItsEnd)
{
    kxProbe* first = Probe("first");
    kxProbe* second = Probe("second");
    manager.Add(first);
    manager.Add(second);
    kxProbe* late = nullptr;
    // Runs while the broadcast over first (1000) and second (1001) is under way. The receivers
    // were fixed before it started, which is why second still gets its update and late, added as
    // 1002, gets none.
    first->onUpdate = [&](kxProbe& self) {
        self.Destroy(nullptr); // kxSceneDel now, deletion later
        self.Destroy(nullptr); // asked again: nothing
        second->Delete();      // already collected: still updated below
        late = Probe("late");
        manager.Add(late); // not collected: not updated
        // The entry leaves the map at once; only the destruction waits.
        EXPECT_EQ(manager.FindEntity(1000), nullptr);
        // Three requests for two entities leave two entries, so neither is destroyed twice.
        EXPECT_EQ(manager.pendingDeletes.size(), 2u);
    };
    journal.clear();

    EXPECT_EQ(Update(manager), 2);
    // Pending entities are destroyed last in, first out: first was queued before second and goes
    // after it.
    EXPECT_EQ(journal, (Journal{"first update", "first del", "second del", "late add", "second update",
                                "second destroyed", "first destroyed"}));
    EXPECT_TRUE(manager.pendingDeletes.empty());
    EXPECT_EQ(manager.entities.size(), 1u);
    EXPECT_EQ(manager.FindEntity(late->id), late);
}

TEST_F(EntityManagerTest, EntityDeletingItselfOnSceneDelIsDeletedOnce)
{
    for (const bool throughRemove : {false, true})
    {
        SCOPED_TRACE(throughRemove ? "Remove" : "Delete");
        kxProbe* probe = Probe("p");
        manager.Add(probe);
        // The handler asks for deletion while kxSceneDel is being handled. Within Delete that
        // deletion is already under way and the request changes nothing; Remove starts no deletion
        // of its own, so the request begins one.
        probe->onSceneDel = [](kxProbe& self) { self.Destroy(nullptr); };
        journal.clear();

        if (throughRemove)
        {
            manager.Remove(probe);
        }
        else
        {
            manager.Delete(probe);
        }
        // Removing first sends kxSceneDel once more from the deletion inside the handler.
        EXPECT_EQ(journal, throughRemove ? (Journal{"p del", "p del", "p destroyed"})
                                         : (Journal{"p del", "p destroyed"}));
        EXPECT_TRUE(manager.entities.empty());
        EXPECT_TRUE(manager.pendingDeletes.empty());
    }
}

TEST_F(EntityManagerTest, NestedBroadcastsFlushOnlyWhenTheOuterOneEnds)
{
    kxProbe* outer = Probe("outer");
    kxProbeCar* car = Car("car");
    manager.Add(outer);
    manager.Add(car);
    car->onUpdate = [](kxProbe& self) { self.Destroy(nullptr); };
    bool nested = false;
    outer->onUpdate = [&](kxProbe&) {
        if (nested)
        {
            return;
        }
        // Set before the inner Update, which calls this callback again and would otherwise nest
        // without end.
        nested = true;
        EXPECT_EQ(manager.Broadcast(kxRender.id, nullptr, 0, 0), 1);
        Update(manager); // the car deletes itself in here
        // The inner broadcast has ended, yet the car stays pending because the outer one still has
        // it among its receivers.
        EXPECT_EQ(manager.pendingDeletes.size(), 1u);
        EXPECT_EQ(journal.back(), "car del");
    };
    journal.clear();

    Update(manager);
    // The second "car update" comes from the outer broadcast; its callback asks for deletion
    // again, which has no effect.
    EXPECT_EQ(journal, (Journal{"outer update", "car render", "outer update", "car update", "car del",
                                "car update", "car destroyed"}));
}

TEST_F(EntityManagerTest, GroupsFollowAddsRemovalsAndDestruction)
{
    kxProbe* probe = Probe("probe");
    kxProbeCar* car = Car("car");
    auto* scenery = new kxScenery;
    manager.Add(probe);
    manager.Add(scenery);
    manager.Add(car);

    // A group made after the entities exist picks them up through the replay.
    updates.AddMessageType(kxUpdate.id);
    manager.AddListener(&updates);
    EXPECT_EQ(updates.owner, &manager);
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{probe, car}));

    // A second type rebuilds the group in identifier order.
    updates.AddMessageType(kxRender.id);
    // The scenery (1001) lands between probe (1000) and car (1002); appending the new matches
    // would have put it last.
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{probe, scenery, car}));

    kxProbe* late = Probe("late");
    manager.Add(late);
    // Remove takes the probe out without destroying it, hence the delete at the end of the test.
    manager.Remove(probe);
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{scenery, car, late}));
    delete car; // destruction: the group forgets it without asking it anything
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{scenery, late}));
    manager.Delete(scenery);
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{late}));

    float dt = 0.0133f;
    journal.clear();
    EXPECT_EQ(updates.Broadcast(kxUpdate.id, &dt, sizeof dt, 0), 1);
    EXPECT_EQ(journal, (Journal{"late update"}));
    delete probe;
}

TEST_F(EntityManagerTest, MembersDeletedDuringAGroupBroadcastAreDeletedAfterIt)
{
    updates.AddMessageType(kxUpdate.id);
    manager.AddListener(&updates);
    kxProbe* a = Probe("a");
    kxProbe* b = Probe("b");
    kxProbe* c = Probe("c");
    for (kxProbe* probe : {a, b, c})
    {
        manager.Add(probe);
    }
    a->onUpdate = [](kxProbe& self) { self.Destroy(nullptr); };
    // c points at a destroyed probe once the broadcast has ended, so this callback is cleared
    // before b is updated again.
    b->onUpdate = [&](kxProbe&) { c->Destroy(nullptr); };
    journal.clear();

    float dt = 0.0133f;
    EXPECT_EQ(updates.Broadcast(kxUpdate.id, &dt, sizeof dt, 0), 3);
    // Nobody is skipped, nobody is touched after deletion.
    EXPECT_EQ(journal, (Journal{"a update", "a del", "b update", "c del", "c update", "c destroyed",
                                "a destroyed"}));
    EXPECT_EQ(updates.members, (std::vector<kxMessageHandler*>{b}));

    // A group of no manager broadcasts all the same.
    b->onUpdate = nullptr;
    kxMessageGroup loose;
    loose.members.push_back(b);
    EXPECT_EQ(loose.Broadcast(kxUpdate.id, &dt, sizeof dt, 0), 1);
}

TEST_F(EntityManagerTest, MoveAllToHandsOverEntitiesCounterAndListeners)
{
    kxMessageGroup& oldGroup = updates;
    oldGroup.AddMessageType(kxUpdate.id);
    manager.AddListener(&oldGroup);
    kxProbe* a = Probe("a");
    kxProbe* b = Probe("b");
    manager.Add(a);
    manager.AddWithId(b, -4);

    TestEntityManager node(3);
    kxMessageGroup nodeGroup;
    nodeGroup.AddMessageType(kxUpdate.id);
    node.AddListener(&nodeGroup);

    manager.MoveAllTo(node);
    EXPECT_TRUE(manager.entities.empty());
    EXPECT_TRUE(manager.listeners.empty());
    EXPECT_EQ(node.FindEntity(1000), a);
    EXPECT_EQ(node.FindEntity(-4), b);
    EXPECT_EQ(a->owner, &node);
    // node began at 3 but continues from the source's counter, past the moved 1000, so its next
    // Add cannot meet a's identifier.
    EXPECT_EQ(node.nextId, 1001);
    EXPECT_EQ(nodeGroup.members, (std::vector<kxMessageHandler*>{b, a}));
    // nodeGroup was told of both entities, yet the list node ends up with holds only the group
    // that came from manager.
    EXPECT_EQ(node.listeners, (std::vector<kxEntityListener*>{&oldGroup}));
    EXPECT_EQ(oldGroup.owner, &node);
    // The fixture's destructor empties only manager, so what now belongs to node is deleted here.
    while (!node.entities.empty())
    {
        node.Delete(node.entities.begin()->second);
    }
}

TEST_F(EntityManagerTest, ChangeIdMovesTheEntry)
{
    kxProbe* probe = Probe("p");
    manager.Add(probe);
    // The map is keyed by identifier, so the entry has to move along with the id field; changing
    // the field alone would leave the entity under 1000.
    manager.ChangeId(probe, -2147483647 - 1);
    EXPECT_EQ(probe->id, -2147483647 - 1);
    EXPECT_EQ(manager.FindEntity(1000), nullptr);
    EXPECT_EQ(manager.FindEntity(-2147483647 - 1), probe);
}

TEST_F(EntityManagerTest, EntitiesOutlivingTheirManagerForgetIt)
{
    // Declared outside the block so that the manager is destroyed first, while the entity is still
    // registered.
    kxProbe survivor("survivor", &journal);
    {
        TestEntityManager shortLived;
        shortLived.Add(&survivor);
    }
    EXPECT_EQ(survivor.owner, nullptr); // its destruction must not reach the dead manager
}

TEST_F(EntityManagerTest, EntityDumpGroupsByTypeInOrderOfFirstAppearance)
{
    manager.Add(Car("car1"));
    manager.Add(Probe("trigger"));
    manager.Add(Car("car2"));
    manager.Add(Car("car3"));
    LogCapture log;
    manager.EntityDump();
    // Identifier order is car1, trigger, car2, car3, so kxProbeCar is met first and collects 3
    // although a kxProbe stands between its members.
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{
                               u"^1EntityDump list (4 entities active)",
                               u"^1EntityDump stats (2 types active)",
                               u"EntityType: Name = kxProbeCar",
                               u"EntityType: Count = 3",
                               u"",
                               u"EntityType: Name = kxProbe",
                               u"EntityType: Count = 1",
                               u"",
                               u"^1EntityDump complete (4 entities active) (2 types active)",
                           }));
}

TEST(EraseFirstValue, RemovesOnlyTheFirstEqualElement)
{
    struct Case
    {
        std::vector<int> before;
        int value;
        bool found;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{1, 2, 3, 2}, 2, true, {1, 3, 2}},
        {{1, 2, 3}, 4, false, {1, 2, 3}},
        {{}, 1, false, {}},
    };
    for (Case c : cases)
    {
        // Works on the vector in place: {1, 2, 3, 2} without the first 2 becomes {1, 3, 2}, and
        // the result tells whether a match was found.
        EXPECT_EQ(EraseFirstValue(c.before, c.value), c.found);
        EXPECT_EQ(c.before, c.after);
    }
}

} // namespace
