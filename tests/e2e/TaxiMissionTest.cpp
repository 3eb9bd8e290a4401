// The whole game in this process, started as "-TEST" in a copy of the sample game folder with the taxi
// mission as the test session. The test's driver stands in for the player's hands: it sets the cab down
// beside the waving passenger and waits, then sets it down at the passenger's drop-off; the passenger walks
// to the door, gets in, rides, pays and the drop-off calls the next one. Once the cab holds $500 the manager
// wins: its end node shows the scores, with the online list from a small score service, Enter closes them and
// the career keeps the money. Left alone, the cab watches the two computer taxis race for the first fare,
// and one of them delivers it. In the career's first taxi shift the first fare walks to the parked cab and
// gets in; the computer taxis, sent out late while it still rides, leave it to the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "CityScript.h"
#include "game/common/GameConfig.h"
#include "game/session/Game.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/Passenger.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiHighScores.h"
#include "game/taxi/TaxiManager.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Player.h"
#include "support/FakeScoreService.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace taxi_mission_test
{

namespace
{

// How long the score screen waits for the service's list: a last resort, far past any machine's pace.
constexpr int kListWaitFrames = 10 * kFramesPerMinute;

// A computer taxi driving after a fare that is still to be had or is being carried.
bool AfterAFare(const kxTaxiDriver* taxi)
{
    const auto* fare = dynamic_cast<kxPassenger*>(GameState->entities->FindEntity(taxi->target));
    return taxi->enabled != 0 && fare != nullptr && fare->active;
}

struct Seen
{
    int boarded = 0;
    int paid = 0;
    std::int32_t cash = 0;
    bool won = false;
    bool concluded = false;
    float moneyBefore = 0.0f;
    float moneyAfter = 0.0f;
    bool fareCaption = false;
    bool dropoffShown = false;
    // The score screen lists the player's new score from the score service.
    bool listed = false;
};

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Heard(const std::u16string& text) override
    {
        seen.concluded = seen.concluded || StartsWith(text, u"kxRushEndGame: the race is over");
    }

    kxCar* Cab() const
    {
        const kxGame* game = GameState->gameMode;
        const kxPlayer* slot = game != nullptr ? game->player : nullptr;
        return slot != nullptr ? dynamic_cast<kxCar*>(GameState->entities->FindEntity(slot->carId)) : nullptr;
    }

    // Puts the cab down standing still, facing up the street, with its door `away` to the left of the point.
    static void SetDown(kxCar& cab, const Vec3& point, float away)
    {
        const Vec3& door = cab.carType->passengerStart;
        cab.Place(Vec3{point.x - door.x - away, -25.0f, point.z - door.z}, IdentityQuaternion, Vec3{});
    }

    void Settled(int frame) override
    {
        if (frame == 0)
        {
            seen.moneyBefore = GameConfig.money;
            cabId = Cab() != nullptr ? Cab()->id : 0;
        }
        // The end node takes the cab from the player's slot when it shows the scores.
        auto* cab = dynamic_cast<kxCar*>(GameState->entities->FindEntity(cabId));
        if ((frame > 6000 && !seen.won) || cab == nullptr)
        {
            gEngine->StopRunning();
            return;
        }
        if (seen.won)
        {
            // The scores show and, once the score service's list has come, Enter closes them. The list comes
            // from the exchange's thread and the service's, which a busy machine may keep waiting for many
            // frames (the screen's frames are held to the display's pace): the limit is a last resort.
            for (const kxTaxiHighScores* screen : All<kxTaxiHighScores>())
            {
                seen.listed = seen.listed || std::any_of(screen->onlineScores.begin(), screen->onlineScores.end(),
                                                         [screen](const kxOnlineScore& entry) {
                                                             return entry.name == screen->playerName &&
                                                                    entry.score == screen->money;
                                                         });
            }
            if (!seen.listed && ++listWait < kListWaitFrames)
            {
                return;
            }
            PushKey(SDL_SCANCODE_RETURN, frame % 2 == 0);
            if (seen.concluded)
            {
                seen.moneyAfter = GameConfig.money;
                gEngine->StopRunning();
            }
            return;
        }
        seen.cash = cab->cash;
        const std::vector<kxTaxiManager*> managers = All<kxTaxiManager>();
        if (managers.size() == 1 && managers[0]->watchedNodes.empty() && frame > 10)
        {
            seen.won = true;
            // The last fare was paid in the update that won.
            seen.paid += lastRiding != nullptr ? 1 : 0;
            return;
        }
        kxPassenger* riding = nullptr;
        kxPassenger* waiting = nullptr;
        for (kxPassenger* passenger : All<kxPassenger>())
        {
            riding = passenger->active && passenger->car == cab->id ? passenger : riding;
            waiting = passenger->active && passenger->car == 0 ? passenger : waiting;
        }
        if (riding != nullptr && riding != lastRiding)
        {
            ++seen.boarded;
            lastRiding = riding;
            riddenFrames = 0;
        }
        if (riding != nullptr)
        {
            // Aboard and settled in its seat: off to its drop-off.
            if (riding->boardingState == kxPassenger::kStill && ++riddenFrames == 30)
            {
                auto* dropoff = dynamic_cast<kxDropoff*>(GameState->entities->FindEntity(riding->destination));
                if (dropoff != nullptr)
                {
                    seen.dropoffShown = seen.dropoffShown || dropoff->hudTexture != nullptr;
                    SetDown(*cab, dropoff->position, 15.0f);
                }
            }
            return;
        }
        if (lastRiding != nullptr)
        {
            ++seen.paid;
            lastRiding = nullptr;
            // The fare's caption: shown, or next once the caption of the same step before it ("New fare
            // waiting!") has faded. This cab is set down at the next fare within a second, sooner than a driver.
            const kxGameCaption* caption = MissionGame->Caption();
            seen.fareCaption = seen.fareCaption || (caption != nullptr && (StartsWith(caption->text, u"^2Excellent") ||
                                                                           StartsWith(caption->next, u"^2Excellent")));
        }
        if (waiting != nullptr && waiting != approached)
        {
            for (const kxCreatePassenger* maker : All<kxCreatePassenger>())
            {
                if (std::find(maker->createdPassengers.begin(), maker->createdPassengers.end(), waiting->id) !=
                    maker->createdPassengers.end())
                {
                    SetDown(*cab, maker->pickupPosition, 15.0f);
                    approached = waiting;
                }
            }
        }
    }

    Seen& seen;
    const kxPassenger* lastRiding = nullptr;
    const kxPassenger* approached = nullptr;
    int riddenFrames = 0;
    int listWait = 0;
    std::int32_t cabId = 0;
};

TEST(TaxiMission, FaresBoardRideAndPayUntilTheTargetWinsAndTheCareerKeepsTheMoney)
{
    GameFolder game("MissionTaxi");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FakeScoreService service;
    setenv("VR_GAME_SERVICE", ("127.0.0.1:" + std::to_string(service.port)).c_str(), 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    unsetenv("VR_GAME_SERVICE");
    const std::vector<FakeScoreService::Request> requests = service.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].page, "/Game_Meter5_AddScore.php");
    EXPECT_EQ(requests[1].page, "/Game_Meter5_GetScore.php");
    EXPECT_TRUE(seen.listed) << "the score screen lists the score the service got";
    EXPECT_GE(seen.boarded, 3);
    EXPECT_GE(seen.paid, 3);
    EXPECT_GE(seen.cash, 500) << "three full fares of $200";
    EXPECT_TRUE(seen.dropoffShown);
    EXPECT_TRUE(seen.fareCaption);
    EXPECT_TRUE(seen.won);
    EXPECT_TRUE(seen.concluded);
    EXPECT_FLOAT_EQ(seen.moneyAfter, seen.moneyBefore + static_cast<float>(seen.cash) + 100.0f)
        << "the cab's cash and the end node's bonus";
}

struct RivalsSeen
{
    float boardedAt = -1.0f;
    float paidAt = -1.0f;
    std::int32_t rivalCash = 0;
    std::int32_t cabCash = -1;
    int taxis = 0;
    // After the delivery: the rivals' new drivers, and how many of them are after a waiting fare.
    int chasingNext = 0;
    // Some frame found the player's slot without the cab it started with.
    bool cabLeftSlot = false;
};

class RivalsScript final : public CityScript
{
public:
    explicit RivalsScript(RivalsSeen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Settled(int frame) override
    {
        const kxPlayer* slot = GameState->gameMode != nullptr ? GameState->gameMode->player : nullptr;
        if (frame == 0)
        {
            GameState->entities->Add(&clock);
            cabId = slot != nullptr ? slot->carId : 0;
        }
        seen.cabLeftSlot = seen.cabLeftSlot || slot == nullptr || slot->carId != cabId;
        const std::vector<kxTaxiDriver*> taxis = All<kxTaxiDriver>();
        seen.taxis = std::max(seen.taxis, static_cast<int>(taxis.size()));
        for (const kxTaxiDriver* taxi : taxis)
        {
            const kxCar* car = taxi->GetCar();
            if (car == nullptr)
            {
                continue;
            }
            for (const kxPassenger* passenger : All<kxPassenger>())
            {
                if (passenger->car == car->id && seen.boardedAt < 0.0f)
                {
                    seen.boardedAt = clock.seconds;
                }
            }
            if (car->cash > 0 && seen.paidAt < 0.0f)
            {
                seen.paidAt = clock.seconds;
                seen.rivalCash = car->cash;
                const auto* cab = dynamic_cast<kxCar*>(GameState->entities->FindEntity(cabId));
                seen.cabCash = cab != nullptr ? cab->cash : -1;
            }
        }
        if (seen.paidAt >= 0.0f && clock.seconds > seen.paidAt + 1.0f)
        {
            seen.chasingNext = static_cast<int>(std::count_if(taxis.begin(), taxis.end(), AfterAFare));
            gEngine->StopRunning();
        }
        else if (clock.seconds > kGiveUp)
        {
            gEngine->StopRunning();
        }
    }

    // Game seconds: a taxi delivers in about fifteen; the script's wall-clock limit is only the last resort.
    static constexpr float kGiveUp = 120.0f;
    RivalsSeen& seen;
    GameTime clock;
    std::int32_t cabId = 0;
};

TEST(TaxiMission, LeftAloneTheCabSeesAComputerTaxiDeliverTheFirstFare)
{
    GameFolder game("MissionTaxi");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RivalsSeen seen;
    {
        RivalsScript script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    EXPECT_EQ(seen.taxis, 2);
    EXPECT_GE(seen.boardedAt, 0.0f) << "a computer taxi took the fare";
    ASSERT_GE(seen.paidAt, 0.0f) << "and was paid at the drop-off within two game minutes";
    EXPECT_GT(seen.rivalCash, 0);
    EXPECT_EQ(seen.cabCash, 0) << "the player's cab earned nothing";
    // A rival ramming the parked cab once threw it into the water, which lost the round and took the cab.
    EXPECT_FALSE(seen.cabLeftSlot) << "knocked about by the rivals, the cab stays in the player's slot";
    EXPECT_EQ(seen.chasingNext, 2) << "both rivals go after the next fare";
}

struct FirstFareSeen
{
    // The first fare, which got into the parked cab by itself, still rode in it when the computer taxis were
    // sent out.
    bool aboardWhenSent = false;
    // Game seconds when the computer taxis were sent out; -1 until then.
    float sentAt = -1.0f;
    int taxis = 0;
    // A second after they were sent: how many still drive.
    int driving = -1;
    bool cabLeftSlot = false;
    bool cabMoved = false;
};

class FirstFareScript final : public CityScript
{
public:
    explicit FirstFareScript(FirstFareSeen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Settled(int frame) override
    {
        const kxPlayer* slot = GameState->gameMode != nullptr ? GameState->gameMode->player : nullptr;
        const auto* cab = dynamic_cast<kxCar*>(GameState->entities->FindEntity(cabId));
        if (frame == 0)
        {
            GameState->entities->Add(&clock);
            cabId = slot != nullptr ? slot->carId : 0;
            cab = dynamic_cast<kxCar*>(GameState->entities->FindEntity(cabId));
            parkedAt = cab != nullptr ? cab->GetPosition() : Vec3{};
        }
        seen.cabLeftSlot = seen.cabLeftSlot || slot == nullptr || slot->carId != cabId || cab == nullptr;
        seen.cabMoved = seen.cabMoved || (cab != nullptr && (cab->GetPosition() - parkedAt).Length() > 10.0f);
        bool aboard = false;
        for (kxPassenger* passenger : All<kxPassenger>())
        {
            if (cabId != 0 && passenger->active && passenger->car == cabId)
            {
                aboard = true;
                // A player still looking for the way: the fare is content, where a cab left standing would
                // make it give up well before the rivals set out.
                passenger->happiness = passenger->startingHappiness;
            }
        }
        const std::vector<kxTaxiDriver*> taxis = All<kxTaxiDriver>();
        seen.taxis = std::max(seen.taxis, static_cast<int>(taxis.size()));
        if (!taxis.empty() && seen.sentAt < 0.0f)
        {
            seen.sentAt = clock.seconds;
            seen.aboardWhenSent = aboard;
        }
        if (seen.sentAt >= 0.0f && clock.seconds > seen.sentAt + 1.0f)
        {
            seen.driving = static_cast<int>(
                std::count_if(taxis.begin(), taxis.end(), [](const kxTaxiDriver* taxi) { return taxi->enabled != 0; }));
            gEngine->StopRunning();
        }
        else if (clock.seconds > kGiveUp)
        {
            gEngine->StopRunning();
        }
    }

    // Game seconds: the taxis set out three quarters of a minute in.
    static constexpr float kGiveUp = 90.0f;
    FirstFareSeen& seen;
    GameTime clock;
    std::int32_t cabId = 0;
    Vec3 parkedAt;
};

TEST(TaxiMission, FirstFaresLeavesTheFirstFareToThePlayersParkedCab)
{
    GameFolder game("Mission1Taxi");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FirstFareSeen seen;
    {
        FirstFareScript script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_GE(seen.sentAt, 0.0f) << "the computer taxis were sent out within a minute and a half";
    EXPECT_TRUE(seen.aboardWhenSent) << "the first fare walked to the parked cab, got in and still rode";
    EXPECT_EQ(seen.taxis, 2);
    // Sent after a fare the player carries, a pursuing taxi rams the parked cab until it lands in the water,
    // which loses the round and takes the cab from the player's slot.
    EXPECT_EQ(seen.driving, 0) << "the rivals stop for good instead of hunting the cab that carries the first fare";
    EXPECT_FALSE(seen.cabMoved);
    EXPECT_FALSE(seen.cabLeftSlot);
}

// First Fares with the first fare delivered at once: the drop-off sends the rivals after the second, and
// the late start that was the first fare's leaves them at it.
struct SecondFareSeen
{
    bool delivered = false;
    // Game seconds when the rivals went after the second fare; -1 until then.
    float sentAt = -1.0f;
    // Past the late start: how many rivals' cars drove after a fare at some moment of a stretch.
    int chasing = -1;
};

class SecondFareScript final : public CityScript
{
public:
    explicit SecondFareScript(SecondFareSeen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Settled(int frame) override
    {
        const kxPlayer* slot = GameState->gameMode != nullptr ? GameState->gameMode->player : nullptr;
        if (frame == 0)
        {
            GameState->entities->Add(&clock);
            cabId = slot != nullptr ? slot->carId : 0;
        }
        auto* cab = dynamic_cast<kxCar*>(GameState->entities->FindEntity(cabId));
        if (cab == nullptr || clock.seconds > kGiveUp)
        {
            gEngine->StopRunning();
            return;
        }
        // The fare walks to the standing cab; once in its seat, the cab is set down at its drop-off.
        for (const kxPassenger* passenger : All<kxPassenger>())
        {
            if (passenger->active && passenger->car == cabId && passenger->boardingState == kxPassenger::kStill &&
                !setDown)
            {
                if (auto* dropoff = dynamic_cast<kxDropoff*>(GameState->entities->FindEntity(passenger->destination)))
                {
                    const Vec3& door = cab->carType->passengerStart;
                    cab->Place(Vec3{dropoff->position.x - door.x - 15.0f, -25.0f, dropoff->position.z - door.z},
                               IdentityQuaternion, Vec3{});
                    setDown = true;
                }
            }
        }
        seen.delivered = seen.delivered || cab->cash > 0;
        const std::vector<kxTaxiDriver*> taxis = All<kxTaxiDriver>();
        if (!taxis.empty() && seen.sentAt < 0.0f)
        {
            seen.sentAt = clock.seconds;
        }
        // Past the late start, each rival's car is seen after a fare that is still to be had or carried at some
        // moment of a stretch: at any one moment a rival may just have set a fare down.
        if (clock.seconds > kPastLateStart)
        {
            for (const kxTaxiDriver* taxi : taxis)
            {
                if (AfterAFare(taxi) && taxi->GetCar() != nullptr)
                {
                    racing.insert(taxi->GetCar()->id);
                }
            }
            seen.chasing = static_cast<int>(racing.size());
        }
        if (seen.chasing == 2 || clock.seconds > kStretchEnd)
        {
            gEngine->StopRunning();
        }
    }

    // Game seconds: the late start comes three quarters of a minute in.
    static constexpr float kPastLateStart = 48.0f;
    static constexpr float kStretchEnd = 60.0f;
    std::set<std::int32_t> racing;
    static constexpr float kGiveUp = 90.0f;
    SecondFareSeen& seen;
    GameTime clock;
    std::int32_t cabId = 0;
    bool setDown = false;
};

// Run after other whole games in one process the random sequence goes on from where they left it: the rivals
// may deliver the second, third and fourth fares within the stretch, and the fourth drop-off sends them after
// the first fare's node, whose first passenger still stands finished in view.
TEST(TaxiMission, FirstFaresRivalsRaceForTheSecondFarePastTheFirstFaresLateStart)
{
    GameFolder game("Mission1Taxi");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SecondFareSeen seen;
    {
        SecondFareScript script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_TRUE(seen.delivered) << "the cab was paid for the first fare";
    ASSERT_GE(seen.sentAt, 0.0f);
    EXPECT_LT(seen.sentAt, 40.0f) << "the drop-off sent the rivals before the late start";
    // The late start's new drivers went after the first fare, which was over: they stopped for good.
    EXPECT_EQ(seen.chasing, 2) << "both rivals still race for a fare";
}

} // namespace

} // namespace taxi_mission_test
