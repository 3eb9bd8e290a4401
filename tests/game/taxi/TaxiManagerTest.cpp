// The taxi manager: drivers for the watched cars, winning at the target cash, losing a wrecked car in single
// player, the network respawn's bill, the reset's decision and the caption's fade.
#include <gtest/gtest.h>

#include "TaxiFixture.h"
#include "game/common/GameConfig.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/taxi/TaxiManager.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "game/vehicles/drivers/RemoteDriver.h"

namespace
{

class TaxiManagerTest : public TaxiFixture
{
protected:
    void SetUp() override
    {
        TaxiFixture::SetUp();
        GameConfig.money = 0.0f;
        GameConfig.ownedCars = {kxOwnedCar{u"TAXI", 1.0f, 60.0f}};
        cab = MakeCar(Vec3{}, Vec3{}, false);
        carGame.localCar = cab->id;
        cars = Add(new TriggerProbe());
        cars->answer = {cab->id};
        manager = Add(new kxTaxiManager());
        manager->carNodes = {cars->id};
        won = Add(new TriggerProbe());
        lost = Add(new TriggerProbe());
        manager->links = {won->id};
        manager->failureLinks = {lost->id};
        std::int32_t subject = 0;
        kxSend(manager, kxTriggerMessage, subject);
    }

    void TearDown() override
    {
        GameConfig.ownedCars.clear();
        TaxiFixture::TearDown();
    }

    kxCar* cab = nullptr;
    TriggerProbe* cars = nullptr;
    kxTaxiManager* manager = nullptr;
    TriggerProbe* won = nullptr;
    TriggerProbe* lost = nullptr;
};

TEST_F(TaxiManagerTest, TheTriggerGivesTheLocalCarAHumanDriverAndAPlaceAmongThePlayers)
{
    ASSERT_NE(game.localPlayer, nullptr);
    EXPECT_NE(dynamic_cast<kxHumanDriver*>(cab->GetDriver()), nullptr);
    ASSERT_EQ(game.points.size(), 1u);
    EXPECT_EQ(game.points[0].handle, cab->id);
    EXPECT_EQ(game.points[0].active, 1) << "human";
    EXPECT_EQ(manager->watchedNodes, std::vector<std::int32_t>{cars->id});
}

TEST_F(TaxiManagerTest, AutoFinishWinsAtTheTargetCash)
{
    const struct
    {
        const char* name;
        std::int32_t target;
        std::int32_t cash;
        bool wins;
    } cases[] = {{"999 of 1000", 1000, 999, false}, {"1000 of 1000", 1000, 1000, true}, {"no target", -1, 5000, false}};
    for (const auto& c : cases)
    {
        manager->targetCash = c.target;
        manager->watchedNodes = {cars->id};
        won->subjects.clear();
        GameConfig.money = 0.0f;
        game.caption = kxGameCaption{};
        cab->cash = c.cash;
        Run(kStep);
        EXPECT_EQ(won->subjects.size(), c.wins ? 1u : 0u) << c.name;
        EXPECT_EQ(GameConfig.money, c.wins ? 1000.0f : 0.0f) << c.name;
        EXPECT_EQ(manager->watchedNodes.empty(), c.wins) << c.name;
        EXPECT_EQ(game.caption.text, c.wins ? RaceText(99114) : std::u16string()) << c.name;
        EXPECT_TRUE(lost->subjects.empty()) << c.name;
        if (c.wins)
        {
            EXPECT_NEAR(game.caption.timer, 1.0f - kStep / 3.0f, 1e-4f) << "a caption lasts three seconds";
        }
    }
}

TEST_F(TaxiManagerTest, ASinglePlayerWreckIsBilledNotBelowZeroAndLosesTheGame)
{
    GameConfig.money = 300.0f;
    cab->health = 400.0f;
    cab->fuel = 12.0f;
    Run(kStep);
    EXPECT_FLOAT_EQ(GameConfig.ownedCars[0].condition, 0.2f) << "the career follows the car";
    EXPECT_FLOAT_EQ(GameConfig.ownedCars[0].fuel, 12.0f);
    cab->health = 0.0f;
    Run(kStep);
    EXPECT_EQ(GameConfig.money, 0.0f) << "300 - (250 + 2 x 60), not below 0";
    EXPECT_EQ(GameConfig.ownedCars[0].condition, 1.0f);
    EXPECT_EQ(GameConfig.ownedCars[0].fuel, 60.0f);
    EXPECT_EQ(lost->subjects.size(), 1u);
    EXPECT_TRUE(manager->watchedNodes.empty());
    EXPECT_EQ(game.caption.text, RaceText(99115));
}

TEST_F(TaxiManagerTest, ANetworkRespawnRepairsRefuelsAndBillsTheCarsCash)
{
    game.networkGame = true;
    cab->health = 0.0f;
    cab->wrecked = 1;
    cab->fuel = 0.0f;
    cab->cash = 500;
    Run(1.0f);
    EXPECT_EQ(cab->cash, 500) << "only the host respawns, 5 s after";
    kxTaxiRespawnPayload respawn;
    respawn.carId = cab->id;
    respawn.position = Vec3{300.0f, 0.0f, 0.0f};
    kxSend(manager, kxTaxiRespawnMessage, respawn);
    EXPECT_EQ(cab->cash, 130) << "500 - (250 + 2 x 60)";
    EXPECT_EQ(cab->health, cab->maxHealth);
    EXPECT_EQ(cab->wrecked, 0);
    EXPECT_EQ(cab->fuel, cab->fuelCapacity);
    EXPECT_NEAR(cab->GetPosition().x, 300.0f, 1.0f);
    EXPECT_EQ(manager->watchedNodes.size(), 1u) << "a network car stays watched";
}

TEST_F(TaxiManagerTest, AResetDecidesTheGameAtOnce)
{
    const struct
    {
        const char* name;
        std::uint8_t autoFinish;
        std::int32_t cash;
        bool wins;
    } cases[] = {{"target reached", 0, 1000, true}, {"short of it", 0, 999, false}, {"with auto finish", 1, 1000, false}};
    for (const auto& c : cases)
    {
        manager->autoFinish = c.autoFinish;
        manager->targetCash = 1000;
        cab->cash = c.cash;
        won->subjects.clear();
        lost->subjects.clear();
        std::uint8_t reset = 0;
        kxSend(manager, kxTriggerReset, reset);
        EXPECT_EQ(won->subjects.size(), c.wins ? 1u : 0u) << c.name;
        EXPECT_EQ(lost->subjects.size(), c.wins ? 0u : 1u) << c.name;
        EXPECT_EQ(game.caption.text, RaceText(c.wins ? 99114 : 99115)) << c.name;
    }
}

// Counts its triggers and, at a thousand, switches a node off: a loop that nothing else would end then
// ends, and the count shows how often it went round.
class StopsAfterAThousand final : public TriggerProbe
{
    KX_DECLARE_TYPE(StopsAfterAThousand)
    KX_DECLARE_HANDLERS(StopsAfterAThousand, TriggerProbe, kxOn<kxTriggerMessage, &StopsAfterAThousand::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject)
    {
        subjects.push_back(*subject);
        if (subjects.size() == 1000 && stopped != nullptr)
        {
            std::uint8_t off = 0;
            kxSend(stopped, kxTriggerDisable, off);
        }
    }
    kxMessageHandler* stopped = nullptr;
};

// A manager whose failure link leads back to itself: losing its last watched node fires the failure,
// whose trigger watches the manager itself, which gives no cars and is lost again. Each update goes round
// once: what a fired link watches waits for the next update.
TEST_F(TaxiManagerTest, AFailureLinkBackToTheManagerGoesRoundOnceAnUpdate)
{
    auto* loop = Add(new kxTaxiManager());
    auto* counter = Add(new StopsAfterAThousand());
    counter->stopped = loop;
    auto* empty = Add(new TriggerProbe());
    loop->failureLinks = {loop->id, counter->id};
    loop->watchedNodes = {empty->id};
    for (int update = 1; update <= 3; ++update)
    {
        Run(kStep);
        EXPECT_EQ(counter->subjects.size(), static_cast<std::size_t>(update)) << "update " << update;
        EXPECT_EQ(loop->watchedNodes, std::vector<std::int32_t>{loop->id});
    }
}

TEST_F(TaxiManagerTest, ACaptionFadesInFullyShowsAndFadesOut)
{
    const struct
    {
        float seconds;
        float alpha;
    } cases[] = {{0.0f, 0.0f}, {0.3f, 1.0f}, {0.75f, 1.0f}, {1.5f, 0.6666667f}, {2.98f, 0.0088889f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(AnnouncementAlpha(1.0f - c.seconds * 0.33333334f), c.alpha, 1e-4f) << c.seconds;
    }
    EXPECT_LT(AnnouncementAlpha(1.0f - 2.98f * 0.33333334f), 0.01f) << "no longer drawn";
}

} // namespace
