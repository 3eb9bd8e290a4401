/*
 * Takes a rush from its set-up to its end by triggering the nodes one after another. A player
 * parameter is matched to the position node of the same name, which configures its linked
 * create-car node and marks the car that results. The start node reads the cars from those create
 * nodes, gives them drivers and counts down; the end node applies the result to the career or
 * waits on a score screen. The nodes share global state, namely GameConfig, ScriptParameters, the
 * node lists and the end node's static endStarted, which tests reset where it matters. The last
 * test reads a whole sample script and damaged copies of it.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "ModesTestSupport.h"
#include "engine/files/FileSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/window/Window.h"
#include "platform/gfx/NullDevice.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/ScoreScreen.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/modes/RushNodes.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "game/vehicles/drivers/RemoteDriver.h"
#include "support/AudioDoubles.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"
#include "tools/audio/SoundWriter.h"
#include "tools/script/ScriptSource.h"

namespace
{

// Keeps the names of the two-dimensional one-shot sounds, without their folder.
class FlatSoundLog final : public QuietAudio
{
public:
    using kxAudio::PlaySound;
    // Records the request and plays nothing. The using-declaration above keeps the other PlaySound
    // overloads visible, which this override would otherwise hide.
    void PlaySound(kxSoundRequest& request, float, kxSoundHandle*) override
    {
        // Either kind of slash ends the folder: "Audio\3.WAV" is kept as "3.WAV", and a name
        // without a folder is kept whole.
        const std::size_t slash = request.name.find_last_of(u"\\/");
        played.push_back(slash == std::u16string::npos ? request.name : request.name.substr(slash + 1));
    }
    std::vector<std::u16string> played;
};

// Fixture that puts the global GameConfig back after each test, since the end node changes money,
// cars and results in it.
class RushNodesTest : public ModesTest
{
protected:
    void SetUp() override
    {
        ModesTest::SetUp();
        // A full copy taken before the test body runs, so whatever a test writes to the
        // configuration is undone in TearDown.
        savedConfig = GameConfig;
    }
    void TearDown() override
    {
        ModesTest::TearDown();
        GameConfig = savedConfig;
    }

    // Adds a player's entry for one position. It asks for a "Van" in skin 1, while Position builds
    // a "Coupe", so a test can see whose choice won. The pointer returned lets a test change the
    // entry after it was added.
    kxRushCreatePlayerParameter* Parameter(const char16_t* position, std::uint8_t ai, std::uint8_t local = 1)
    {
        auto* parameter = new kxRushCreatePlayerParameter();
        parameter->name = position;
        parameter->playerName = u"Ann";
        parameter->carType = u"Van";
        parameter->colour = 1;
        parameter->driverModel = u"Hero";
        parameter->ai = ai;
        parameter->local = local;
        AddScriptParameter(manager, parameter);
        return parameter;
    }

    // A rush player node of the position, linked to a create-car node of its own.
    kxRushCreatePlayer* Position(const char16_t* name, kxCreateCar** create = nullptr)
    {
        // The create node comes first because the position node links to it by id, which it has
        // once it was added.
        auto* car = Add(new kxCreateCar());
        car->typeName = u"Coupe";
        auto* node = Add(new kxRushCreatePlayer());
        node->name = name;
        node->links = {car->id};
        if (create != nullptr)
        {
            *create = car;
        }
        return node;
    }

    // Sends the trigger as this machine's own message. Most tests here do not depend on the
    // subject and pass the node's id or 0.
    static void Trigger(kxMessageHandler* node, std::int32_t subject) { kxSend(node, kxTriggerMessage, subject); }

    kxGameConfig savedConfig;
};

TEST_F(RushNodesTest, APlayersParameterChoosesTheCarWhichIsMarkedAsTheirsAndScored)
{
    kxCreateCar* create = nullptr;
    kxRushCreatePlayer* node = Position(u"Player 1", &create);
    // With computer players shut out, the second entry below must be passed over although its name
    // fits.
    node->allowAI = 0;
    create->hornOn = 1;
    kxRushCreatePlayerParameter* human = Parameter(u"Player 1", 0);
    // An owner other than 0, to show that it is copied from the parameter to the car.
    human->ownerPeer = 7;
    // A career whose character is not named yet: the figure is "Player\Drivers\.KXM".
    human->driverModel.clear();
    Parameter(u"Player 1", 1); // a computer player this position does not take
    // Differs in case alone, so position names are compared exactly, unlike the car names further
    // down.
    Parameter(u"player 1", 0); // another position
    Trigger(node, node->id);
    ASSERT_EQ(create->createdCars.size(), 1u);
    const kxCar* car = Car(create->createdCars[0]);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->carType->name, u"Van");
    EXPECT_EQ(car->skinIndex, 1);
    EXPECT_EQ(car->racerName, u"Ann");
    EXPECT_NE(car->driverModel, nullptr) << "a figure at the wheel";
    ASSERT_NE(car->special, nullptr);
    EXPECT_EQ(car->special->on, 1) << "the driver's figure leaves the create node's horn device on";
    // The car keeps the id of the parameter it was made from, which links it back to its player.
    EXPECT_EQ(car->rushParameter, human->id);
    EXPECT_EQ(car->ownerPeer, 7);
    // One score entry, held under the car's handle.
    ASSERT_EQ(scope.game.points.size(), 1u);
    EXPECT_EQ(scope.game.points[0].handle, car->id);
    EXPECT_EQ(scope.game.points[0].active, 1);
    kxTriggerTargets targets;
    kxSend(node, kxGetTriggerTarget, targets);
    EXPECT_EQ(targets, std::vector<std::int32_t>{car->id}) << "the node answers the car it configured";

    // Without the car choice the node's own car is built; a computer player is named by the node's text.
    node->allowCarSelect = 0;
    node->allowAI = 1;
    create->typeName = u"Coupe";
    // Renaming the human's entry leaves the computer player's as the one that still fits "Player
    // 1", and allowAI now lets it through.
    human->name = u"Other";
    Trigger(node, node->id);
    ASSERT_EQ(create->createdCars.size(), 2u);
    EXPECT_EQ(Car(create->createdCars[1])->carType->name, u"Coupe");
    EXPECT_EQ(Car(create->createdCars[1])->bumpFlag, 1);
    // The count is still the one from the human's car, so the second trigger added no entry.
    EXPECT_EQ(scope.game.points.size(), 1u) << "computer players are not scored";
}

// Keeps the images drawn anchored, with the virtual screen they were drawn on.
class RadarOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    // One recorded image: its texture name, where and how it was drawn, and the virtual width at
    // that moment, or 0 if no virtual screen was set.
    struct Icon
    {
        std::u16string texture;
        Vec2 at;
        std::int32_t flags = 0;
        Colour colour;
        std::int32_t virtualWidth = 0;
    };
    void DrawImageAnchored(kxTexture* texture, const Rect&, std::int32_t elementFlags, const Vec2& position,
                           std::int32_t, const Colour& colour, kxShader*) override
    {
        // The virtual screen has to be read during the call, since the node gives it back after
        // drawing. A null texture is recorded under an empty name.
        icons.push_back({texture != nullptr ? texture->name : u"", position, elementFlags, colour,
                         virtualResolution ? virtualWidth : 0});
    }
    std::vector<Icon> icons;
};

// In the radar pass each player position's node marks its car on the mini-map, centred, in the colour of its
// place among the positions (green, red, blue, yellow, then white), on the 800 by 600 screen; never the local
// player's own car, nor in another pass.
TEST_F(RushNodesTest, TheRadarMarksTheOtherPlayersCarsInTheirPositionsColours)
{
    // The window passed to Open below is the fixture's own address, not a real window, so the
    // query must answer without looking at it.
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    // The null system gives a device without a real graphics card, enough for the overlay to be
    // built on.
    gEngine->video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    ASSERT_TRUE(gEngine->video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
    auto recording = std::make_unique<RadarOverlay>(gEngine->video.get());
    RadarOverlay* overlay = recording.get();
    gEngine->overlay = std::move(recording);
    // A tenth of the world's x and z, so a car at x = 50 would be marked at 5 on the screen.
    scope.game.radar = [](const Vec3& p) { return Vec2{p.x * 0.1f, p.z * 0.1f}; };
    // The colour follows a node's place in this list; a node left in it would shift all the
    // colours by one.
    RushPlayerCreators.clear();

    std::vector<kxRushCreatePlayer*> nodes;
    // Five positions, one more than there are colours of their own, so the fifth falls to white.
    for (const char16_t* position : {u"Player 1", u"Player 2", u"Player 3", u"Player 4", u"Player 5"})
    {
        Parameter(position, 0);
        nodes.push_back(Position(position));
        Trigger(nodes.back(), nodes.back()->id);
        ASSERT_NE(Car(nodes.back()->car), nullptr);
    }
    auto* local = new kxPlayer();
    manager.Add(local);
    // The second position becomes the local player's, so red must be missing from the icons.
    local->carId = nodes[1]->car;
    scope.game.localPlayer = local;
    // Five nodes over two passes are ten renders, of which four may draw: pass 30 for the nodes
    // other than the local player's.
    for (std::int32_t pass : {29, 30})
    {
        for (kxRushCreatePlayer* node : nodes)
        {
            kxRenderPayload payload;
            payload.passIndex = pass;
            kxSend(node, kxRender, payload);
        }
    }
    const Colour colours[] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}};
    // Indexes into nodes, in step with the colours above: position index 1, the local player's, is
    // skipped.
    const std::size_t drawn[] = {0, 2, 3, 4};
    ASSERT_EQ(overlay->icons.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        const RadarOverlay::Icon& icon = overlay->icons[i];
        const Vec3 at = Car(nodes[drawn[i]]->car)->GetPosition();
        EXPECT_EQ(icon.at.x, at.x * 0.1f) << i;
        EXPECT_EQ(icon.at.y, at.z * 0.1f) << i;
        EXPECT_EQ(icon.flags, kAnchorCentre) << i;
        EXPECT_EQ(icon.colour.r, colours[i].r) << i;
        EXPECT_EQ(icon.colour.g, colours[i].g) << i;
        EXPECT_EQ(icon.colour.b, colours[i].b) << i;
        EXPECT_EQ(icon.virtualWidth, 800) << i;
    }
    EXPECT_FALSE(overlay->virtualResolution) << "the virtual screen is given back";
    // The player belongs to the manager and is deleted below, so the game drops its pointer first.
    // The overlay was built on the video and goes before it, and so do the nodes, while the device
    // still exists.
    scope.game.localPlayer = nullptr;
    gEngine->overlay.reset();
    DeleteAll(manager);
    gEngine->video.reset();
}

TEST_F(RushNodesTest, AClientConfiguresOnTheFirstRelayAndMarksTheHostsCarOnTheSecond)
{
    kxCreateCar* create = nullptr;
    kxRushCreatePlayer* node = Position(u"Player 1", &create);
    Parameter(u"Player 1", 0);
    // A network game with no server node set makes this machine a client.
    scope.game.networkGame = true;
    // The relay carries a phase, 0 to configure the create node and 1 to mark the car it has built
    // by then.
    std::int32_t phase = 0;
    node->Handle(static_cast<std::int32_t>(kxTriggerMessage.Id()), &phase, 4, kHostSender);
    EXPECT_EQ(create->typeName, u"Van") << "configured";
    EXPECT_TRUE(create->createdCars.empty()) << "links stay shut on a client";
    const std::int32_t build[2] = {0, 5000};
    // The host's build message falls between the two phases: the type must be set before the car
    // is made, and the car must exist before it is marked. The car takes the handle 5000 from the
    // message.
    create->Handle(static_cast<std::int32_t>(kxCreateCarMessage.Id()), const_cast<std::int32_t*>(build), 8,
                   kHostSender);
    phase = 1;
    node->Handle(static_cast<std::int32_t>(kxTriggerMessage.Id()), &phase, 4, kHostSender);
    ASSERT_NE(Car(5000), nullptr);
    EXPECT_EQ(Car(5000)->racerName, u"Ann");
    // The node finds the car under the host's handle, so both machines mean the same car by 5000.
    EXPECT_EQ(node->car, 5000);
}

TEST_F(RushNodesTest, TheStartDrivesEachCarByItsPlayerAndCountsDownWithSoundsAndTexts)
{
    ScriptFilesInUse files;
    for (const char16_t* name : {u"Audio\\3.WAV", u"Audio\\2.WAV", u"Audio\\1.WAV", u"Audio\\0.WAV"})
    {
        // The files exist in memory alone, under upper-case names as the file source looks them
        // up, each with 32 zero samples. Without them the countdown would have no sound files to
        // find.
        files.files->files[MemoryFileSource::Upper(name)] = MakeWav(PcmFormat(1, 22050), std::vector<std::int16_t>(32));
    }
    AudioFolderInUse soundFolder;
    auto sounds = std::make_unique<FlatSoundLog>();
    FlatSoundLog* log = sounds.get();
    // The engine's own audio is set aside here and put back after the countdown, as later tests
    // use it.
    std::unique_ptr<kxAudio> savedAudio = std::move(gEngine->audio);
    gEngine->audio = std::move(sounds);

    std::vector<std::int32_t> sources;
    const struct
    {
        const char16_t* position;
        std::uint8_t ai;
        // Together with ai this picks the driver: a local human, a computer player, and a human at
        // another machine.
        std::uint8_t local;
    } players[] = {{u"Player 1", 0, 1}, {u"Player 2", 1, 1}, {u"Player 3", 0, 0}};
    for (const auto& p : players)
    {
        Parameter(p.position, p.ai, p.local);
        kxCreateCar* create = nullptr;
        Trigger(Position(p.position, &create), 0);
        ASSERT_EQ(create->createdCars.size(), 1u);
        // The start node is given the create nodes' ids, not the cars', and asks them for their
        // cars when triggered.
        sources.push_back(create->id);
    }
    // A car no player set up gets no driver.
    auto* plain = Add(new kxCreateCar());
    plain->typeName = u"Coupe";
    Trigger(plain, 0);
    ASSERT_EQ(plain->createdCars.size(), 1u);
    sources.push_back(plain->id);
    std::vector<std::string> fired;
    // Writes "go" into fired when the start node's links are triggered.
    auto* after = Add(new ProbeNode(fired, "go"));
    auto* start = Add(new kxRushStart());
    start->carSources = sources;
    start->links = {after->id};
    Trigger(start, start->id);
    // Four cars but three drivers: the plain car has no player's parameter behind it and is passed
    // over.
    ASSERT_EQ(start->drivers.size(), 3u);
    // Looks the driver up by id at each use, and gives null for an entity that is gone or is no
    // driver.
    const auto driver = [&](std::size_t i) { return dynamic_cast<kxDriver*>(manager.FindEntity(start->drivers[i])); };
    EXPECT_NE(dynamic_cast<kxHumanDriver*>(driver(0)), nullptr);
    EXPECT_NE(dynamic_cast<kxRaceDriver*>(driver(1)), nullptr);
    EXPECT_EQ(dynamic_cast<kxRaceDriver*>(driver(1))->name, u"Player 2");
    EXPECT_NE(dynamic_cast<kxRemoteDriver*>(driver(2)), nullptr);
    // The remote driver is marked as a player's, which sets it apart from a computer's.
    EXPECT_EQ(driver(2)->playerControlled, 1);
    EXPECT_EQ(scope.game.localPlayer, driver(0)->player);

    // Steps of a quarter second: the calls at the crossings of 3, 2, 1 and 0, the drivers let go at 0.
    const std::map<int, std::u16string> calls = {{1, u"3.WAV"}, {5, u"2.WAV"}, {9, u"1.WAV"}, {12, u"0.WAV"}};
    for (int step = 1; step <= 14; ++step)
    {
        SCOPED_TRACE(step);
        // Emptied before each update, so a sound repeated on a later step would show up.
        log->played.clear();
        float dt = 0.25f;
        kxSend(start, kxUpdate, dt);
        const auto call = calls.find(step);
        EXPECT_EQ(log->played, call == calls.end() ? std::vector<std::u16string>{}
                                                   : std::vector<std::u16string>{call->second});
        for (std::size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(driver(i)->enabled, step >= 12 ? 1 : 0);
        }
        // The links fire once, at zero: steps 13 and 14 must not add a second "go".
        EXPECT_EQ(fired.size(), step >= 12 ? 1u : 0u);
    }
    gEngine->audio = std::move(savedAudio);

    const struct
    {
        // From 3 down to 0 the text is 60000 plus the whole part: 2.5 gives 60002 and 0.5 gives
        // 60000. Just below zero comes 60003 again, and at -1.5 there is no text, given as 0.
        float countdown;
        std::int32_t text;
    } texts[] = {{3.0f, 60003}, {2.5f, 60002}, {0.5f, 60000}, {-0.5f, 60003}, {-1.5f, 0}};
    for (const auto& t : texts)
    {
        EXPECT_EQ(kxRushStart::CountdownText(t.countdown), t.text) << t.countdown;
    }
}

TEST_F(RushNodesTest, DestroyedNodesLeaveTheirLists)
{
    // Both lists are global, and the comparisons below expect exactly the nodes made here.
    RushPlayerCreators.clear();
    RushStarts.clear();
    kxRushCreatePlayer* position = Position(u"Player 1");
    auto* start = Add(new kxRushStart());
    EXPECT_EQ(RushPlayerCreators, std::vector<kxMessageHandler*>{position});
    EXPECT_EQ(RushStarts, std::vector<kxMessageHandler*>{start});
    // The lists are checked without FlushDeletes, so a node has to leave its list when it is
    // deleted from the manager and not at some later flush.
    manager.Delete(position);
    manager.Delete(start);
    EXPECT_TRUE(RushPlayerCreators.empty());
    EXPECT_TRUE(RushStarts.empty());
}

TEST_F(RushNodesTest, TheEndAppliesTheRaceToTheCareerAndLeavesByItsCase)
{
    const struct
    {
        const char* what;
        bool links;
        std::uint8_t career;
        bool network;
        std::vector<std::u16string> owned;
        // The owned cars expected at the end, in order, because new ones are added at the back.
        std::vector<std::u16string> afterwards;
        std::u16string current;
        float money;
        std::vector<std::string> calls;
    } cases[] = {
        {"links fire and nothing changes", true, 1, false, {u"VAN"}, {u"VAN"}, u"", 100.0f, {}},
        {"a new career", false, 0, false, {}, {u"VAN", u"CAB"}, u"CAB", 600.0f, {"career on", "mp screen"}},
        {"mixed-case cars", false, 1, false, {u"VAN", u"BUS"}, {u"VAN", u"CAB"}, u"CAB", 600.0f, {"select menu"}},
        {"a network game", false, 1, true, {u"CAB"}, {u"CAB", u"VAN"}, u"VAN", 100.0f, {"setup screen"}},
    };
    ScriptedInput input;
    gEngine->input = &input;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // GameConfig carries over from one case to the next, so each field the checks read is set
        // again here.
        GameConfig.careerStarted = c.career;
        GameConfig.money = 100.0f;
        GameConfig.missionCounter = 0;
        GameConfig.missionResults.clear();
        GameConfig.lastCar.clear();
        GameConfig.ownedCars.clear();
        for (const std::u16string& name : c.owned)
        {
            GameConfig.ownedCars.push_back({name});
        }
        scope.game.calls.clear();
        scope.game.networkGame = c.network;
        scope.game.sessionName = u"Scripts\\Rush.kxScript";
        std::vector<std::string> fired;
        auto* probe = Add(new ProbeNode(fired, "probe"));
        auto* end = Add(new kxRushEndGame());
        // Without the score screen the node concludes inside the trigger, and no key or further
        // update is needed.
        end->showHighScores = 0;
        end->money = 500;
        end->respect = 2;
        // The names mix cases on purpose. "Van" must match an owned "VAN" and not be added twice,
        // and "cab" is stored as "CAB".
        end->earnCars = {u"Van", u"cab"};
        // "bus" takes away the owned "BUS"; "Truck" is not owned and must be passed over without
        // effect.
        end->loseCars = {u"bus", u"Truck"};
        if (c.links)
        {
            // An end node with links hands on to them and leaves the career alone.
            end->links = {probe->id};
        }
        Trigger(end, 0);
        EXPECT_EQ(fired.size(), c.links ? 1u : 0u);
        std::vector<std::u16string> owned;
        for (const kxOwnedCar& car : GameConfig.ownedCars)
        {
            owned.push_back(car.name);
        }
        EXPECT_EQ(owned, c.afterwards);
        EXPECT_EQ(GameConfig.lastCar, c.current);
        EXPECT_EQ(GameConfig.money, c.money);
        EXPECT_EQ(scope.game.calls, c.calls);
        // A mission counts for a career already begun, outside a network game. The new career
        // therefore gets its money and cars but no result.
        const bool counted = !c.links && c.career == 1 && !c.network;
        EXPECT_EQ(GameConfig.missionCounter, counted ? 1 : 0);
        EXPECT_EQ(GameConfig.missionResults.size(), counted ? 1u : 0u);

        // Concluded at once, the node waits for no key: a later press concludes nothing a second time.
        const std::vector<std::string> callsBefore = scope.game.calls;
        // The key that would close a score screen, pressed when no screen is waiting.
        input.pressed = {kxKey::Enter};
        float frame = 0.0f;
        kxSend(end, kxUserInput, frame);
        input.pressed.clear();
        EXPECT_EQ(end->waiting, 0);
        EXPECT_EQ(scope.game.calls, callsBefore);
        EXPECT_EQ(GameConfig.money, c.money);
        EXPECT_EQ(fired.size(), c.links ? 1u : 0u);
        // Nor does the host's word arriving after a client concluded on its own trigger.
        for (std::int32_t phase : {0, 1})
        {
            end->Handle(static_cast<std::int32_t>(kxRushEndAction.Id()), &phase, 4, kHostSender);
        }
        EXPECT_EQ(scope.game.calls, callsBefore);
        EXPECT_EQ(GameConfig.money, c.money);
        EXPECT_EQ(fired.size(), c.links ? 1u : 0u);

        // A second end node of the same race does nothing.
        auto* second = Add(new kxRushEndGame());
        // The flag is static and shared by the end nodes, so it is set after this node was made,
        // to act as though another had already begun the end.
        kxRushEndGame::endStarted = true;
        second->showHighScores = 0;
        scope.game.calls.clear();
        Trigger(second, 0);
        EXPECT_TRUE(scope.game.calls.empty());
        manager.Delete(second);
        manager.Delete(end);
        manager.Delete(probe);
    }
    // The scripted input is a local object and must not stay with the engine.
    gEngine->input = nullptr;
}

// A score screen that counts its pages.
class CountingScreen : public kxEntity, public kxScoreScreen
{
    KX_DECLARE_TYPE(CountingScreen)

public:
    // The screen is its own receiver, so messages meant for the score screen reach the entity that
    // joins the scene.
    kxEntity* Receiver() override { return this; }
    void Activate() override { ++pages; }
    int pages = 0;
};

TEST_F(RushNodesTest, TheScoresWaitForAKeyOrTheScreenAndNoPeerReachesTheEndNode)
{
    auto input = std::make_unique<ScriptedInput>();
    gEngine->input = input.get();
    GameConfig.careerStarted = 1;
    GameConfig.playerName = u"Ann";
    kxRushEndGame* end = nullptr;
    // One pass ends the wait with a key, the other by the screen's own finished flag; either must
    // lead to the same menu.
    for (const bool byKey : {true, false})
    {
        SCOPED_TRACE(byKey);
        scope.game.calls.clear();
        input->pressed.clear();
        GameConfig.money = 40.0f;
        end = Add(new kxRushEndGame());
        end->money = 500;
        // Made with new and never deleted here: once shown it belongs to the scene, as the owner
        // check below confirms.
        auto* screen = new CountingScreen();
        end->singleScreen = screen;
        Trigger(end, 0);
        EXPECT_EQ(end->waiting, 1);
        EXPECT_EQ(screen->pages, 1);
        EXPECT_EQ(screen->owner, &manager) << "the screen joins the scene";
        EXPECT_EQ(screen->playerName, u"Ann");
        // The total with the prize already in it: 40 owned and 500 won.
        EXPECT_EQ(screen->money, 540);
        float frame = 0.0f;
        // Nothing is pressed and the screen is not finished, so this frame must change nothing.
        kxSend(end, kxUserInput, frame);
        EXPECT_TRUE(scope.game.calls.empty()) << "not yet";
        if (byKey)
        {
            input->pressed = {kxKey::Enter};
        }
        else
        {
            screen->finished = 1;
        }
        kxSend(end, kxUserInput, frame);
        EXPECT_EQ(end->waiting, 0);
        EXPECT_EQ(scope.game.calls, std::vector<std::string>{"select menu"});
        // The second pass keeps its node, which the messages below are sent to.
        if (byKey)
        {
            manager.Delete(end);
            manager.FlushDeletes();
        }
    }
    gEngine->input = nullptr;

    // A dead sequence from a peer would set the game's next handle: refused; from this machine it runs.
    LogCapture captured;
    kxDeadSequencePayload dead{4000, 0};
    // Cleared so that a refusal below comes from the sender and not from an end already under way.
    kxRushEndGame::endStarted = false;
    scope.game.calls.clear();
    end->Handle(static_cast<std::int32_t>(kxDeadSequence.Id()), &dead, 8, kHostSender);
    std::int32_t phase = 1;
    // The second refusal: sender 9 is not the host, so it may not conclude the race. Each of the
    // two messages leaves one log line.
    end->Handle(static_cast<std::int32_t>(kxRushEndAction.Id()), &phase, 4, 9);
    EXPECT_TRUE(scope.game.calls.empty());
    EXPECT_EQ(captured.Lines().size(), 2u);
    // The same payload sent from this machine is carried out, which shows the sender was what
    // stood against it.
    kxSend(end, kxDeadSequence, dead);
    EXPECT_EQ(scope.game.calls.front(), "next handle 4000");
}

// The world's reset before the next game destroys every node and then deletes them: the table the end node
// showed goes with it, rather than staying in the scene over the next game.
TEST_F(RushNodesTest, TheScoreTableLeavesTheSceneWhenTheWorldIsReset)
{
    GameConfig.careerStarted = 1;
    auto* end = Add(new kxRushEndGame());
    auto* screen = new CountingScreen();
    end->singleScreen = screen;
    Trigger(end, 0);
    // The id is kept because the screen is deleted below, and its pointer may not be followed
    // after that.
    const std::int32_t shown = screen->id;
    ASSERT_EQ(manager.FindEntity(shown), screen);
    std::uint8_t unused = 0;
    // The broadcast lets the end node mark its screen for deletion, and the flush then carries it
    // out. In the other order the screen would outlast the reset.
    manager.Broadcast(kxTriggerDestroy, unused);
    manager.FlushDeletes();
    EXPECT_EQ(manager.FindEntity(shown), nullptr);
}

} // namespace

namespace
{

TEST_F(RushNodesTest, TheSampleRushReadsWholeAndEveryDamagedCopyFailsCleanly)
{
    // Opened in binary so that the line ends reach the parser as they are on disk.
    std::ifstream file(VR_DATA_DIR "/scripts/Rush.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    kxScript script;
    std::string error;
    ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
    // The intact bytes, which are the source of the damaged copies and are read whole at the end.
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    // The end node's earn-car count follows its class identifier, its serial and three int32 fields.
    const auto endClass = static_cast<std::int32_t>(HashTypeName("kxRushEndGame"));
    std::size_t earnCount = 0;
    // Goes over each byte offset, because fields need not lie on a multiple of four, and copies
    // the word out for the same reason. The loop does not stop at a match, so the last end node in
    // the script is the one used.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        std::int32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        if (word == endClass)
        {
            earnCount = i + 4 + 12;
        }
    }
    ASSERT_NE(earnCount, 0u);
    std::vector<std::vector<std::uint8_t>> damaged;
    // Copies cut off at 10, 47, 84 bytes and so on. The odd step makes the cuts fall inside fields
    // as well as between them.
    for (std::size_t size = 10; size < bytes.size(); size += 37)
    {
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    }
    damaged.push_back(bytes);
    // The full length is kept and just the count is wrong, so the reader has to check it against
    // the bytes that remain before making room for over a billion names.
    const std::int32_t huge = 0x3FFFFFFF;
    std::memcpy(damaged.back().data() + earnCount, &huge, 4);
    for (const std::vector<std::uint8_t>& copy : damaged)
    {
        SCOPED_TRACE(copy.size());
        LogCapture captured;
        std::vector<std::int32_t> roots;
        EXPECT_FALSE(ReadScriptBytes(manager, copy, roots));
        // Nodes read before the damage was met must be gone again, or they would be left in the
        // scene and be counted below.
        EXPECT_TRUE(manager.entities.empty());
    }
    std::vector<std::int32_t> roots;
    // The intact script is read last, into a manager the failed reads left empty, so the counts
    // are this script's alone.
    ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots));
    std::size_t positions = 0;
    std::size_t starts = 0;
    std::size_t ends = 0;
    for (const auto& [id, entity] : manager.entities)
    {
        // An entity of another type gives null and adds nothing, so nodes the script holds besides
        // these do not disturb the counts.
        positions += dynamic_cast<kxRushCreatePlayer*>(entity) != nullptr ? 1 : 0;
        starts += dynamic_cast<kxRushStart*>(entity) != nullptr ? 1 : 0;
        ends += dynamic_cast<kxRushEndGame*>(entity) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(positions, 4u);
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(ends, 2u) << "the won end and the lost one";
}

} // namespace
