// The taxi manager: drivers for the watched cars, winning at the target cash, losing a wrecked car in single
// player, the network respawn's bill, the reset's decision and the caption's fade.
#include <gtest/gtest.h>

#include <functional>

#include "TaxiFixture.h"
#include "engine/runtime/TenPixelFont.h"
#include "game/common/GameConfig.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/taxi/Dropoff.h"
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
        game.caption = kxGameCaption{};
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

// A won link that stops the manager watching another node.
class StopsWatching final : public TriggerProbe
{
    KX_DECLARE_TYPE(StopsWatching)
    KX_DECLARE_HANDLERS(StopsWatching, TriggerProbe, kxOn<kxTriggerMessage, &StopsWatching::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject)
    {
        subjects.push_back(*subject);
        std::erase(manager->watchedNodes, node);
    }
    kxTaxiManager* manager = nullptr;
    std::int32_t node = 0;
};

// One update over four watched cars: the first is wrecked and dropped (the list shrinks under the walk), the
// second holds the target and its won link stops watching the third, a wreck; the fourth holds the target
// too. Each node is asked once or, the third, not at all: one bill and two payments.
TEST_F(TaxiManagerTest, AWalkWhoseListShrinksAndLosesALaterNodeHandlesEachNodeOnce)
{
    const struct
    {
        bool wrecked;
        std::int32_t cash;
    } cabs[] = {{true, 0}, {false, 1000}, {true, 0}, {false, 2000}};
    std::vector<TriggerProbe*> nodes;
    manager->watchedNodes.clear();
    for (const auto& c : cabs)
    {
        kxCar* car = MakeCar(Vec3{100.0f * static_cast<float>(nodes.size() + 1), 0.0f, 0.0f}, Vec3{}, false);
        car->health = c.wrecked ? 0.0f : car->maxHealth;
        car->cash = c.cash;
        nodes.push_back(Add(new TriggerProbe()));
        nodes.back()->answer = {car->id};
        manager->watchedNodes.push_back(nodes.back()->id);
    }
    auto* unwatch = Add(new StopsWatching());
    unwatch->manager = manager;
    unwatch->node = nodes[2]->id;
    manager->links = {unwatch->id};
    manager->targetCash = 1000;
    GameConfig.money = 500.0f;

    float dt = kStep;
    kxSend(manager, kxUpdate, dt);
    EXPECT_EQ(nodes[0]->asked, 1);
    EXPECT_EQ(nodes[1]->asked, 1) << "not skipped when the first node was dropped";
    EXPECT_EQ(nodes[2]->asked, 0) << "no longer watched when the walk reached it";
    EXPECT_EQ(nodes[3]->asked, 1);
    EXPECT_EQ(GameConfig.money, 500.0f - 370.0f + 1000.0f + 2000.0f) << "one wreck billed, two targets paid";
    EXPECT_EQ(unwatch->subjects.size(), 2u);
    EXPECT_TRUE(manager->watchedNodes.empty());
    EXPECT_TRUE(lost->subjects.empty());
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

// A fare that gives up fires the failure links that bring the next fare, whose call comes in the same step:
// the first caption shows its three seconds, then the second; a caption of a later step replaces the one shown.
TEST_F(TaxiManagerTest, ACaptionOfTheSameStepWaitsForTheOneBefore)
{
    game.caption = kxGameCaption{};
    ShowTaxiCaption(u"Passenger got out in a rage!", nullptr);
    ShowTaxiCaption(u"New fare waiting!", nullptr);
    EXPECT_EQ(game.caption.text, u"Passenger got out in a rage!");
    float shown = 0.0f;
    while (game.caption.text != u"New fare waiting!" && shown < 10.0f)
    {
        Run(kStep);
        shown += kStep;
    }
    EXPECT_NEAR(shown, 3.0f, 2.0f * kStep);
    EXPECT_EQ(game.caption.timer, 1.0f);
    Run(kStep);
    ShowTaxiCaption(u"Passenger picked up!", nullptr);
    EXPECT_EQ(game.caption.text, u"Passenger picked up!");
    EXPECT_TRUE(game.caption.next.empty());
}

// The cash panel (the car's cash and the career money, right-aligned), the fading caption centred above the
// middle, and the target line, green once the local car holds the target.
TEST_F(TaxiManagerTest, TheCashPanelTheCaptionAndTheTargetLineAreLaidOutAsTheHudHasThem)
{
    HudRecorder& overlay = RecordHud();
    TenPixelFont font;
    game.hudFont = &font;
    kxIdNameMap& texts = *gEngine->language.texts;
    texts[99040] = u"$%d";
    texts[99042] = u"Target $%d";
    ASSERT_NE(manager->hudTexture, nullptr);
    manager->panelPosition = Vec2{20.0f, 30.0f};
    manager->targetCash = 300;
    GameConfig.money = 1000.0f;
    game.caption = kxGameCaption{u"Fare!", &font, 0.8f};
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const std::int32_t cash : {250, 300})
    {
        cab->cash = cash;
        overlay.drawn.clear();
        kxRenderPayload payload;
        payload.passIndex = 30;
        kxSend(manager, kxRender, payload);
        const HudRecorder::Drawn* panel = overlay.Of(manager->hudTexture);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(Same(panel->at, Vec2{20.0f, 30.0f}));
        EXPECT_EQ(panel->element, 9);
        EXPECT_EQ(panel->screen, 9);
        const std::u16string carCash = WithNumber(99040, static_cast<double>(cash));
        const std::u16string money = WithNumber(99040, 1000.0);
        ASSERT_NE(overlay.Of(carCash), nullptr) << cash;
        EXPECT_TRUE(Same(overlay.Of(carCash)->at, Vec2{20.0f + 140.0f - font.MeasureString(carCash), 30.0f + 41.0f}));
        ASSERT_NE(overlay.Of(money), nullptr);
        EXPECT_TRUE(Same(overlay.Of(money)->at, Vec2{20.0f + 170.0f - font.MeasureString(money), 30.0f + 101.0f}));
        const HudRecorder::Drawn* caption = overlay.Of(u"Fare!");
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(Same(caption->at, Vec2{-25.0f, -16.0f - 120.0f}));
        EXPECT_EQ(caption->screen, 0x12);
        EXPECT_TRUE(Same(caption->colour, white)) << "fully shown at 0.8";
        EXPECT_TRUE(caption->shadow);
        const HudRecorder::Drawn* target = overlay.Of(WithNumber(99042, 300.0));
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(Same(target->at, Vec2{-310.0f, -38.0f}));
        EXPECT_EQ(target->screen, 0x24);
        EXPECT_TRUE(Same(target->colour, cash >= 300 ? Colour{0.0f, 1.0f, 0.0f, 1.0f} : white)) << cash;
    }
    cab->passengerId = 5;
    overlay.drawn.clear();
    kxRenderPayload payload;
    payload.passIndex = 30;
    kxSend(manager, kxRender, payload);
    EXPECT_EQ(overlay.Of(WithNumber(99042, 300.0)), nullptr) << "no target line while a fare rides";
    cab->passengerId = 0;
    texts.erase(99040);
    texts.erase(99042);
    game.hudFont = nullptr;
    game.caption = kxGameCaption{};
}

using TaxiPicturesTest = TaxiFixture;

// What the manager, a drop-off and a fare take from the video device they give back when they go: the cash
// panel, the mini-map icon, the fare's HUD pictures.
TEST_F(TaxiPicturesTest, TheManagerADropoffAndAFareGiveTheirPicturesBackWhenTheyGo)
{
    const auto handles = [] {
        std::size_t count = 0;
        for (const kxTextureCacheEntry& entry : gEngine->video->textureCache)
        {
            count += entry.handles.size();
        }
        return count;
    };
    const struct
    {
        const char* name;
        std::function<kxEntity*()> make;
    } cases[] = {
        {"the manager", [&] { return Add(new kxTaxiManager()); }},
        {"a triggered drop-off",
         [&] {
             auto* dropoff = Add(new kxDropoff());
             std::int32_t subject = 0;
             kxSend(dropoff, kxTriggerMessage, subject);
             return dropoff;
         }},
        {"a fare", [&] { return MakePassenger(Vec3{}); }},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = handles();
        kxEntity* made = c.make();
        EXPECT_GT(handles(), before) << c.name;
        entities.Delete(made);
        EXPECT_EQ(handles(), before) << c.name;
    }
}

} // namespace
