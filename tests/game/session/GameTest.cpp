/*
 * Checks one play session as the rest of the game sees it: its camera and map, the message queue,
 * the target arrow, the reaction to a game reset, marker lookup, the radar and the sending of
 * driver input. GameTest builds on the game fixture and registers a session before the test body
 * runs. Time passes by sending the session its update message directly, so a test picks exact
 * steps without running engine frames. Drawing is observed through an overlay double that records
 * text. The HUD and network checks go through the CarGame interface and compare its answers with
 * WorldToRadar or with the node pointers set on the game state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "engine/render/SpriteRenderer.h"
#include "game/mission/core/MissionGame.h"
#include "game/session/Game.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/DriverHud.h"
#include "support/LogCapture.h"
#include "support/SizedTexture.h"

namespace
{

// Gives a test a session that is both the current game mode and a registered entity, so direct
// sends and registry broadcasts reach the same object.
class GameTest : public GameFixture
{
protected:
    void SetUp() override
    {
        // The base must run first: it creates the game state whose camera the session's
        // constructor sets and whose registry receives the session below.
        GameFixture::SetUp();
        session = new kxGame();
        game->gameMode = session;
        game->entities->Add(session);
    }

    // The session's update for one frame, delivered as the world delivers it.
    void Update(float t) { kxSend(session, kxUpdate, t); }

    // Not to be used once a reset with flag 0 has taken the session out of the registry.
    kxGame* session = nullptr;
};

TEST_F(GameTest, ConstructionMakesTheMainCameraAndLoadsTheMap)
{
    ASSERT_NE(game->camera, nullptr);
    EXPECT_EQ(game->world.camera, game->camera);
    EXPECT_NE(game->entities->FindEntity(game->camera->id), nullptr);
    EXPECT_NE(session->mapMask, nullptr);
    EXPECT_NE(session->mapShader, nullptr);
    EXPECT_NE(session->player, nullptr);
    Vec3 position;
    Colour colour;
    // No target has been added yet, so there is no arrow to report.
    EXPECT_FALSE(session->GetArrow(position, colour));

    // A second session replaces the camera.
    kxEntityCamera* first = game->camera;
    // The identifier is copied now because the next constructor removes this camera from the
    // registry.
    const std::int32_t firstId = first->id;
    auto* second = new kxGame();
    EXPECT_NE(game->camera, nullptr);
    EXPECT_EQ(game->entities->FindEntity(firstId), nullptr);
    // This session was never added to the registry, so the test deletes it itself.
    delete second;
}

TEST_F(GameTest, AMessageShowsSixSecondsAndANewOneReplacesItUnlessTheyCameInOneStep)
{
    session->AddMessage(0, u"first");
    Update(1.0f);
    session->AddMessage(2, u"second");
    ASSERT_EQ(session->messages.size(), 1u);
    EXPECT_EQ(session->messages[0].text, u"second");
    EXPECT_EQ(session->messages[0].style, 2);
    for (int i = 0; i < 5; ++i)
    {
        Update(1.0f);
    }
    EXPECT_EQ(session->messages.size(), 1u);
    // Five whole seconds and two halves make exactly the six seconds, and these values add without
    // rounding, so the message must go on this very step.
    Update(0.5f);
    Update(0.5f);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_EQ(session->messageTimer, kxGame::kNextMessageTime);

    // Two in one world step (a fare gives up and the next one calls): the second waits for the first.
    session->AddMessage(0, u"gave up");
    session->AddMessage(0, u"over here");
    ASSERT_EQ(session->messages.size(), 2u);
    EXPECT_EQ(session->messages[0].text, u"gave up");
    Update(6.0f);
    ASSERT_EQ(session->messages.size(), 1u);
    EXPECT_EQ(session->messages[0].text, u"over here");
    // The message that waited gets a shorter turn: four seconds are enough to end it, not six.
    Update(4.0f);
    EXPECT_TRUE(session->messages.empty());

    // The language text of a key.
    gEngine->languageTexts[4242] = u"Go!";
    session->ShowMessage(1, 4242);
    ASSERT_EQ(session->messages.size(), 1u);
    EXPECT_EQ(session->messages[0].text, u"Go!");
    EXPECT_EQ(session->messageTimer, kxGame::kMessageTime);
    // The engine's texts outlive the test and TearDown leaves them alone, so the entry is removed
    // here.
    gEngine->languageTexts.erase(4242);
}

// What the overlay is asked to write.
class TextOverlay final : public kxSpriteRenderer
{
public:
    using kxSpriteRenderer::kxSpriteRenderer;
    // Stores the request instead of drawing it; each call adds one entry to all three lists, so
    // the same index describes the same line.
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2& position, std::int32_t,
                            const Colour& colour, kxShader*, bool) override
    {
        lines.push_back(text);
        places.push_back(position);
        alphas.push_back(colour.a);
    }
    std::vector<std::u16string> lines;
    std::vector<Vec2> places;
    std::vector<float> alphas;
};

// The message is drawn in the last pass, wrapped and centred near the top, above the band of the taxi's
// captions and the race's announcements (from 120 units above the screen's middle up), while its six seconds
// run, fading in the last half; not in another pass, and not in a frame in which a cut-scene took it as its
// subtitle.
TEST_F(GameTest, TheMessageIsDrawnOverTheGameWhileItsTimerRuns)
{
    auto recording = std::make_unique<TextOverlay>(gEngine->video.get());
    // The engine takes ownership below; this pointer stays good until the overlay is reset at the
    // end of the test.
    TextOverlay* overlay = recording.get();
    gEngine->overlay = std::move(recording);
    const auto render = [&](std::int32_t pass)
    {
        // Clearing first makes the lists describe this pass alone, so an empty list means that
        // nothing was drawn in it.
        overlay->lines.clear();
        overlay->places.clear();
        overlay->alphas.clear();
        kxRenderPayload payload;
        payload.passIndex = pass;
        kxSend(session, kxRender, payload);
    };
    std::u16string text;
    // Forty words of four letters and 39 spaces give 199 characters, long enough to need several
    // lines.
    for (int i = 0; i < 40; ++i)
    {
        text += i == 0 ? u"zone" : u" zone";
    }
    session->AddMessage(0, text);
    render(30);
    EXPECT_TRUE(overlay->lines.empty());
    render(31);
    ASSERT_GE(overlay->lines.size(), 2u) << "wrapped";
    std::u16string joined;
    for (std::size_t i = 0; i < overlay->lines.size(); ++i)
    {
        joined += (i == 0 ? u"" : u" ") + overlay->lines[i];
        EXPECT_GT(overlay->places[i].x, 60.0f);
        EXPECT_GT(overlay->places[i].y, 0.0f);
        EXPECT_EQ(overlay->alphas[i], 1.0f);
    }
    // Joining the lines with single spaces must give back the text: wrapping may drop the space at
    // a break, but no word, and must keep the order.
    EXPECT_EQ(joined, text);
    // A step has to pass between the two messages; without it the new one would queue behind the
    // old one instead of replacing it.
    Update(0.01f);
    session->AddMessage(0, u"Taxi! Over here!");
    render(31);
    ASSERT_EQ(overlay->lines.size(), 1u);
    EXPECT_LE(overlay->places[0].y + GameFonts[7]->GetHeight(), 120.0f) << "a line ends above the band";
    Update(0.01f);
    session->AddMessage(0, text);

    // A quarter of a second is left of the six, halfway through the half-second fade: 0.25 / 0.5
    // gives the alpha 0.5 expected below.
    Update(5.75f);
    render(31);
    ASSERT_FALSE(overlay->alphas.empty());
    EXPECT_FLOAT_EQ(overlay->alphas.front(), 0.5f);
    ASSERT_NE(MissionGame, nullptr);
    std::u16string subtitle;
    // Taking the text as a subtitle suppresses the session's own drawing for the current frame
    // number, which is why raising that number below brings the message back.
    ASSERT_TRUE(MissionGame->FirstMessage(subtitle));
    render(31);
    EXPECT_TRUE(overlay->lines.empty()) << "the cut-scene shows it";
    ++gEngine->frameNumber;
    render(31);
    EXPECT_FALSE(overlay->lines.empty());
    Update(0.5f);
    render(31);
    EXPECT_TRUE(overlay->lines.empty()) << "six seconds are over";
    // TearDown does not reset the overlay, so it goes here, before the video device it was
    // constructed with.
    gEngine->overlay.reset();
}

TEST_F(GameTest, ArrowFollowsTheNearestTargetAndChangesColourWhileHidden)
{
    const Colour red{1.0f, 0.0f, 0.0f, 1.0f};
    const Colour green{0.0f, 1.0f, 0.0f, 0.5f};
    game->camera->SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    // The arrow starts hidden but already red, so the fade-in towards the red target begins at
    // once, with no colour change first.
    session->arrowColour = Colour{1.0f, 0.0f, 0.0f, 0.0f};
    // Two targets at the same distance: the first added wins.
    session->AddArrowTarget(Vec3{10.0f, 0.0f, 0.0f}, red);
    session->AddArrowTarget(Vec3{-10.0f, 0.0f, 0.0f}, green);
    Update(0.25f);
    Vec3 position;
    Colour colour;
    ASSERT_TRUE(session->GetArrow(position, colour));
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_FLOAT_EQ(colour.a, 0.25f);
    // Two more seconds would carry the alpha to 2.25; it has to stop at the target's own 1.
    for (int i = 0; i < 8; ++i)
    {
        Update(0.25f);
    }
    EXPECT_EQ(session->arrowColour.a, 1.0f);

    // A nearer green target: fade out first, take its colour while hidden, then fade in to its alpha.
    session->arrowTargets = {{Vec3{0.0f, 0.0f, 5.0f}, green}};
    Update(0.5f);
    EXPECT_FLOAT_EQ(session->arrowColour.a, 0.5f);
    EXPECT_EQ(session->arrowColour.r, 1.0f);
    Update(0.5f);
    EXPECT_EQ(session->arrowColour.g, 1.0f);
    EXPECT_EQ(session->arrowColour.a, 0.0f);
    EXPECT_FALSE(session->GetArrow(position, colour));
    // Fading in is scaled by the target's alpha: half a second towards 0.5 gives 0.25. Fading out
    // is not scaled, so 0.2 seconds below take 0.5 down to 0.3.
    Update(0.5f);
    EXPECT_FLOAT_EQ(session->arrowColour.a, 0.25f);
    EXPECT_EQ(session->arrowPosition.z, 5.0f);
    Update(2.0f);
    EXPECT_FLOAT_EQ(session->arrowColour.a, 0.5f);

    // No targets: it fades out at one unit a second.
    session->arrowTargets.clear();
    Update(0.2f);
    EXPECT_FLOAT_EQ(session->arrowColour.a, 0.3f);
    Update(1.0f);
    EXPECT_EQ(session->arrowColour.a, 0.0f);
}

TEST_F(GameTest, GameResetGivesANewPlayerOrEndsTheSession)
{
    session->AddMessage(0, u"text");
    session->activityPoints.push_back({});
    kxPlayer* before = session->player;
    std::uint8_t flag = 1;
    game->entities->Broadcast(kxGameReset, flag);
    EXPECT_TRUE(session->messages.empty());
    EXPECT_TRUE(session->activityPoints.empty());
    EXPECT_NE(session->player, before);
    // Copied before the broadcast, because flag 0 ends the session and it must not be read
    // afterwards.
    const std::int32_t id = session->id;
    flag = 0;
    game->entities->Broadcast(kxGameReset, flag);
    EXPECT_EQ(game->entities->FindEntity(id), nullptr);
    EXPECT_EQ(game->gameMode, nullptr);
}

TEST_F(GameTest, MissionHelpersAreFoundByPrefixOneAfterTheOther)
{
    game->world.markers.Assign(3, kxMarker{});
    game->world.markers[0] = kxMarker{u"START_A", Vec3{1.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, -2.0f}};
    game->world.markers[1] = kxMarker{u"OTHER", Vec3{}, Vec3{}};
    game->world.markers[2] = kxMarker{u"START_B", Vec3{5.0f, 0.0f, 0.0f}, Vec3{}};
    LogCapture log;
    std::u16string rest;
    Vec3 position;
    Vec3 second;
    Vec3 direction;
    // The prefix matches regardless of case. The result is the index after the match, ready to be
    // the next start: marker 0 gives 1, and a search from 1 skips OTHER, finds marker 2 and gives
    // 3.
    EXPECT_EQ(session->FindMissionHelper(u"start_", 0, rest, position, second, direction), 1);
    EXPECT_EQ(rest, u"A");
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(second.z, -2.0f);
    // The direction is the unit vector from the second point to the position: (1, 0, 0) minus (1,
    // 0, -2) is (0, 0, 2), so z becomes 1.
    EXPECT_FLOAT_EQ(direction.z, 1.0f);
    EXPECT_EQ(session->FindMissionHelper(u"START_", 1, rest, position, second, direction), 3);
    EXPECT_EQ(rest, u"B");
    EXPECT_EQ(session->FindMissionHelper(u"START_", 3, rest, position, second, direction), -1);
    // Later searches fail quietly and leave the answers alone.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(rest, u"B");

    // A failed search from index 0 does log and overwrites the answers: the name asked for, a zero
    // position and a direction along +z, in place of what START_B left.
    EXPECT_EQ(session->FindMissionHelper(u"Missing", 0, rest, position, second, direction), -1);
    EXPECT_TRUE(log.Has(u"Cannot find missionhelper Missing. Crash might result."));
    EXPECT_EQ(rest, u"Missing");
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(direction.z, 1.0f);
}

TEST_F(GameTest, TheRadarClampsFarPointsToItsRim)
{
    game->world.worldBox = Box{Vec3{0.0f, 0.0f, 0.0f}, Vec3{1000.0f, 100.0f, 1000.0f}};
    game->camera->SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    const Vec2 mask = session->mapMask->GetSize();
    // The radar sits in the lower right corner of the 800 by 600 screen, so its centre is half a
    // mask in from both edges.
    const Vec2 centre{800.0f - mask.x * 0.5f, 600.0f - mask.y * 0.5f};
    const Vec2 here = WorldToRadar(Vec3{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(here.x, centre.x);
    EXPECT_EQ(here.y, centre.y);
    // The second point is off on both axes, so clamping x and y separately would put it beyond the
    // 66 units and fail.
    for (const Vec3& far : {Vec3{9000.0f, 0.0f, 0.0f}, Vec3{-7000.0f, 0.0f, 8000.0f}})
    {
        const Vec2 p = WorldToRadar(far);
        EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), 66.0f, 1e-3f);
    }
    // The HUD's mini-map knows how far the marks reach.
    kxMiniMap map;
    ASSERT_TRUE(CarGame->MiniMap(map));
    EXPECT_EQ(map.markReach, 66.0f);
}

TEST_F(GameTest, TheMiniMapShowsEachPointWhereTheRadarMarksIt)
{
    game->world.worldBox = Box{Vec3{500.0f, 0.0f, -300.0f}, Vec3{2000.0f, 100.0f, 3000.0f}};
    delete session->map;
    // The picture is not square, and neither is the world box, so mixing up the two axes would
    // show. The 160-unit mask puts the radar's centre at 800 - 80 and 600 - 80, the (720, 520)
    // used below.
    session->map = new SizedTexture(512.0f, 256.0f);
    delete session->mapMask;
    session->mapMask = new SizedTexture(160.0f, 160.0f);
    kxMiniMap map;
    ASSERT_TRUE(CarGame->MiniMap(map));
    const Vec2 centre{720.0f, 520.0f};
    const Vec2 size{512.0f, 256.0f};
    // No turn, a quarter turn about the vertical axis, and a turn about a slanted axis that also
    // tilts the view.
    const Quaternion views[] = {IdentityQuaternion, Quaternion{0.0f, 0.7071068f, 0.0f, 0.7071068f},
                                Quaternion{0.2f, 0.3f, -0.1f, 0.9273618f}};
    for (const Quaternion& view : views)
    {
        game->camera->orientation = view;
        game->camera->SetPosition(Vec3{-700.0f, 40.0f, 1200.0f});
        const kxMiniMapPlacement place =
            PlaceMiniMap(centre, size, game->camera->Position(), view, map.origin, map.scale);
        for (const Vec3& point :
             {Vec3{-700.0f, 0.0f, 1200.0f}, Vec3{-100.0f, 0.0f, 1100.0f}, Vec3{-900.0f, 0.0f, 2000.0f}})
        {
            // The point's pixel on the picture, from its centre, x east and y south.
            const float px = (point.x - map.origin.x) / map.scale.x * size.x * 0.5f;
            // z grows to the north but pixels grow downwards, hence the minus. A point one
            // map.scale.x east of the origin lands at px 256, the picture's right edge.
            const float py = -(point.z - map.origin.z) / map.scale.z * size.y * 0.5f;
            // Applies the placement as the HUD would: (a, b) is where the picture's x axis points
            // on the screen and (c, d) its y axis, both added to the placed centre.
            const Vec2 shown{place.centre.x + place.turn.a * px + place.turn.c * py,
                             place.centre.y + place.turn.b * px + place.turn.d * py};
            const Vec2 marked = WorldToRadar(point);
            EXPECT_NEAR(shown.x, marked.x, 1e-2f);
            EXPECT_NEAR(shown.y, marked.y, 1e-2f);
        }
    }
}

TEST_F(GameTest, OnlyANetworkClientSendsTheDriversInputToTheHost)
{
    kxClientNode client;
    kxServerNode server;
    struct Case
    {
        const char* what;
        kxClientNode* client;
        kxServerNode* server;
        bool sent;
    };
    // A host has both nodes, so having a client node is not enough to send: the server node must
    // be absent too.
    const Case cases[] = {{"alone", nullptr, nullptr, false},
                          {"client", &client, nullptr, true},
                          {"host", &client, &server, false}};
    const std::int32_t record = 7;
    for (const Case& c : cases)
    {
        game->clientNode = c.client;
        game->serverNode = c.server;
        EXPECT_EQ(CarGame->SendToHost(5, 1, &record, sizeof record), c.sent) << c.what;
    }
    // The nodes are locals of this test while the game state lives on until TearDown, so its
    // pointers to them are cleared first.
    game->clientNode = nullptr;
    game->serverNode = nullptr;
}

} // namespace
