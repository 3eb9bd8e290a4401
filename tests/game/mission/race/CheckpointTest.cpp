/*
 * Drives a checkpoint through its messages and checks the records on both sides: the checkpoint's
 * activeCars and the car's own checkpoints list, which have to gain and lose entries together. A
 * trigger adds cars, an update passes a car inside the radius, and an alternate trigger lets cars
 * go without a pass. On a network client the host's add and delete reports do that work instead.
 * The last test reads checkpoints from scripts of two versions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "engine/net/NetNode.h"
#include "game/mission/race/Checkpoint.h"
#include "support/LogCapture.h"

namespace
{

class CheckpointTest : public RaceFixture
{
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        checkpoint = new kxCheckpoint();
        manager.Add(checkpoint);
        checkpoint->passRadius = 50.0f;
    }

    void Update()
    {
        float dt = 0.1f;
        kxSend(checkpoint, kxUpdate, dt);
    }

    // A report of the host's (sender kHostSender) or of a client's, as the client node delivers it.
    int Report(const kxTypeName& message, std::int32_t car, std::int32_t sender)
    {
        // Calls Handle directly, with the car's id as the raw message body, so that the test can
        // choose the sender. The result is 1 for a report acted on and 0 for one refused.
        return checkpoint->Handle(static_cast<std::int32_t>(message.Id()), &car, sizeof(car), sender);
    }

    kxCheckpoint* checkpoint = nullptr;
};

TEST_F(CheckpointTest, CarsInsideInOneUpdatePassOneAtATimeFiringAlternatesThenLinks)
{
    std::vector<std::string> log;
    auto* next = new ProbeNode(log, "next");
    auto* other = new ProbeNode(log, "other");
    manager.Add(next);
    manager.Add(other);
    // The linked node learns the passing car by asking for the checkpoint's targets.
    next->onTrigger = [&]
    {
        // This has to be asked while the links are firing, since passingCar is back at 0 once the
        // update has returned.
        kxTriggerTargets targets;
        kxSend(checkpoint, kxGetTriggerTarget, targets);
        log.push_back("target " + std::to_string(targets.at(0)));
    };
    checkpoint->links = {next->id};
    checkpoint->alternateLinks = {other->id};
    checkpoint->timeBonus = 12.5f;

    kxCar* first = MakeCar(Vec3{0.0f, 0.0f, 10.0f});
    kxCar* far = MakeCar(Vec3{0.0f, 0.0f, 1000.0f});
    kxCar* second = MakeCar(Vec3{0.0f, 0.0f, -10.0f});
    // The subject is the id of an entity that supplies the cars, not a car's id. The far car, 1000
    // away against a radius of 50, is listed between the other two, so the checkpoint must skip it
    // and not stop there.
    std::int32_t subject = Source({first->id, far->id, second->id})->id;
    kxSend(checkpoint, kxTriggerMessage, subject);
    for (kxCar* car : {first, far, second})
    {
        EXPECT_EQ(car->checkpoints, std::vector<std::int32_t>{checkpoint->id});
        // The bonus is given when the checkpoint becomes active for the car, before any pass.
        EXPECT_EQ(car->checkpointTime, 12.5f);
    }

    Update();
    const std::string cp = std::to_string(checkpoint->id);
    EXPECT_EQ(log, (std::vector<std::string>{"other alt " + cp, "next " + cp,
                                             "target " + std::to_string(first->id)}));
    EXPECT_EQ(first->checkpointsPassed, 1);
    EXPECT_TRUE(first->checkpoints.empty());
    EXPECT_EQ(second->checkpointsPassed, 0);
    EXPECT_EQ(checkpoint->activeCars, (std::vector<std::int32_t>{far->id, second->id}));
    EXPECT_EQ(checkpoint->passingCar, 0);

    Update();
    EXPECT_EQ(second->checkpointsPassed, 1);
    EXPECT_EQ(log.back(), "target " + std::to_string(second->id));
    Update();
    // Two passes of three entries each give 6; the third update adds nothing because the far car
    // is still outside the radius.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(checkpoint->activeCars, std::vector<std::int32_t>{far->id});

    // An alternate trigger lets go of the car without a pass being counted or links fired.
    subject = Source({far->id})->id;
    kxSend(checkpoint, kxTriggerAlternateMessage, subject);
    EXPECT_TRUE(checkpoint->activeCars.empty());
    EXPECT_TRUE(far->checkpoints.empty());
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(CheckpointTest, ACheckpointThatDropsTheChimeSilencesOnePassOfTheLocalCar)
{
    kxCar* local = MakeCar(Vec3{0.0f, 0.0f, 0.0f});
    kxCar* rival = MakeCar(Vec3{5.0f, 0.0f, 0.0f});
    carGame.localCar = local->id;
    struct Pass
    {
        kxCar* car;
        std::uint8_t armedBefore;
        float flash;
    };
    std::int32_t source = Source({})->id;
    // An unarmed pass gives no flash but arms the chime again, and the rival's pass in the third
    // row does so too. The flash is zeroed before each update, so a 1 comes from the pass just
    // made.
    for (const Pass& pass :
         {Pass{local, 0, 0.0f}, Pass{local, 1, 1.0f}, Pass{rival, 0, 0.0f}, Pass{local, 1, 1.0f}})
    {
        static_cast<TargetSource*>(manager.FindEntity(source))->cars = {pass.car->id};
        kxSend(checkpoint, kxTriggerMessage, source);
        checkpoint->chimeArmed = pass.armedBefore;
        checkpoint->flashTime = 0.0f;
        Update();
        EXPECT_TRUE(checkpoint->activeCars.empty());
        EXPECT_EQ(checkpoint->flashTime, pass.flash);
        EXPECT_EQ(checkpoint->chimeArmed, 1) << "re-armed after a silent pass";
    }
}

TEST_F(CheckpointTest, AClientFollowsTheHostsReportsAndNeverTestsTheSphere)
{
    scope.game.networkGame = true; // no server node: a client
    kxCar* car = MakeCar(Vec3{0.0f, 0.0f, 0.0f});
    carGame.localCar = car->id;
    const std::int64_t refused = RefusedPeerMessages();
    // A client's report is not believed.
    EXPECT_EQ(Report(kxTriggerAddCheckpoint, car->id, 2), 0);
    EXPECT_EQ(RefusedPeerMessages(), refused + 1);
    EXPECT_TRUE(checkpoint->activeCars.empty());

    EXPECT_EQ(Report(kxTriggerAddCheckpoint, car->id, kHostSender), 1);
    EXPECT_EQ(car->checkpoints, std::vector<std::int32_t>{checkpoint->id});
    Update();
    EXPECT_EQ(checkpoint->activeCars, std::vector<std::int32_t>{car->id})
        << "inside, but only the host decides";

    EXPECT_EQ(Report(kxTriggerDelCheckpoint, car->id, 3), 0);
    EXPECT_EQ(car->checkpointsPassed, 0);
    // The host's delete report counts as a pass, unlike the alternate trigger, so
    // checkpointsPassed goes to 1 here; the same report from sender 3 left it at 0.
    EXPECT_EQ(Report(kxTriggerDelCheckpoint, car->id, kHostSender), 1);
    EXPECT_TRUE(checkpoint->activeCars.empty());
    EXPECT_EQ(car->checkpointsPassed, 1);
    EXPECT_EQ(checkpoint->flashTime, 1.0f) << "the local car's pass chimes on the client too";
}

TEST_F(CheckpointTest, OlderFilesGrantTwentySecondsAndHaveNoAlternates)
{
    for (const std::int32_t version : {22, 23})
    {
        kxScript script;
        script.version = version;
        kxScriptNode node;
        node.className = "kxCheckpoint";
        node.values["x"] = 5.0f;
        node.values["time"] = 7.0f;
        // The 1 is an index into the script's nodes, so in version 23 it turns into the id of the
        // second node, roots.at(1). Version 22 ignores both this list and the time of 7, taking 20
        // instead.
        node.values["alternates"] = std::vector<std::int32_t>{1};
        script.nodes.push_back(node);
        kxScriptNode other;
        other.className = "kxDummyTrigger";
        script.nodes.push_back(other);
        script.roots = {0, 1};
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScript(manager, script, roots));
        auto* read = dynamic_cast<kxCheckpoint*>(manager.FindEntity(roots.at(0)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->position.x, 5.0f);
        EXPECT_EQ(read->timeBonus, version == 22 ? 20.0f : 7.0f) << version;
        EXPECT_EQ(read->alternateLinks,
                  version == 22 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{roots.at(1)})
            << version;
    }
}

} // namespace
