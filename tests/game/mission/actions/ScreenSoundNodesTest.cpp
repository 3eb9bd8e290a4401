// The text, screen and sound nodes without a device: subtitle wrapping, the HUD link's stored modes and the
// subjects it shows, the screen image's sequence with the game's effects fading under it, the text message
// and note, music fading out after a reset and following its subject, and the entity cache.
#include <gtest/gtest.h>

#include "engine/audio/AudioChannel.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/MissionTestSupport.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SoundNodes.h"
#include "game/mission/logic/EntityCache.h"
#include "support/AudioDoubles.h"

namespace
{

// Counts every call that matters to the music node.
class FollowedChannel final : public QuietChannel
{
public:
    // These overrides keep the last value set, so a test can read back what the node asked of the
    // channel.
    void SetVolume(float v) override { volume = v; }
    float GetVolume() override { return volume; }
    void Make2D() override { positional = false; }
    void Make3D() override { positional = true; }
    void SetPosition(const Vec3& p) override { position = p; }

    float volume = 1.0f;
    bool positional = false;
    Vec3 position;
};

// Answers target requests with its handles, kxOrientation at its place, and kxTargetMessage with health.
class Answerer : public kxTrigger
{
    KX_DECLARE_TYPE(Answerer)
    KX_DECLARE_HANDLERS(Answerer, kxTrigger, kxOn<kxGetTriggerTarget, &Answerer::OnTargets>,
                        kxOn<kxOrientation, &Answerer::OnOrientation>, kxOn<kxTriggerText, &Answerer::OnText>,
                        kxOn<kxTargetMessage, &Answerer::OnTarget>)

public:
    // Appends instead of replacing, so several answers can gather in one list. A caller wanting
    // only this answer must pass an empty one.
    void OnTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), answer.begin(), answer.end()); }
    void OnOrientation(kxOrientationPayload* payload) { payload->position = place; }
    // Adding to the character 0 gives a digit only for modes 0 to 9; mode 2 becomes "kind 2".
    void OnText(kxTriggerTextPayload* payload) { payload->text = u"kind " + std::u16string(1, u'0' + payload->mode); }
    void OnTarget(kxTargetPayload* payload)
    {
        payload->position = place;
        payload->health = health;
    }

    std::vector<std::int32_t> answer;
    Vec3 place;
    float health = 1.0f;
};

// Nodes are made with new and handed to the manager, and TearDown deletes them while the log that
// the probes write to still exists. Messages go through the manager by handle, not by direct
// calls.
class ScreenSoundNodesTest : public ::testing::Test
{
protected:
    void TearDown() override { DeleteAll(manager); }
    template <typename Node> Node* Add()
    {
        auto* node = new Node();
        manager.Add(node);
        return node;
    }
    void Trigger(kxMessageHandler* node, std::int32_t subject = 0)
    {
        manager.HandleById(node->id, kxTriggerMessage, subject);
    }
    void Reset(kxMessageHandler* node)
    {
        // The reset message needs a payload argument, but its value carries nothing here.
        std::uint8_t unused = 0;
        manager.HandleById(node->id, kxTriggerReset, unused);
    }
    void Update(kxMessageHandler* node, float dt) { manager.HandleById(node->id, kxUpdate, dt); }
    std::int32_t AddProbe()
    {
        auto* probe = new ProbeNode(log, "probe");
        manager.Add(probe);
        return probe->id;
    }
    std::vector<std::int32_t> Targets(kxMessageHandler* node)
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(&manager, node->id, targets);
        return targets;
    }

    // Declared before the manager, so it is destroyed after it.
    MissionGameScope scope;
    TestEntityManager manager;
    std::vector<std::string> log;
};

TEST(WrapSubtitle, LinesAreTheLongestRunsOfWholeWordsThatFit)
{
    // Ten units a character.
    const kxMeasureText measure = [](const std::u16string&, std::int32_t, std::int32_t count)
    { return 10.0f * static_cast<float>(count); };
    std::u16string words;
    for (int i = 0; i < 120; ++i)
    {
        words += i == 0 ? u"word" : u" word";
    }
    // At ten units a character, 770 holds 77 characters. Fifteen words take 60 letters and 14
    // spaces, 74 in all; a sixteenth would make 79. So 120 words fill exactly eight lines.
    const std::vector<std::u16string> lines = WrapSubtitle(words, 770.0f, measure);
    ASSERT_EQ(lines.size(), 8u);
    for (const std::u16string& line : lines)
    {
        EXPECT_LE(measure(line, 0, static_cast<std::int32_t>(line.size())), 770.0f);
    }
    EXPECT_EQ(lines[0].size(), 74u) << "15 words and their spaces";

    // One word of 1000 units has no space to break at, so it stays whole although it is wider than
    // the limit.
    const std::u16string wide(100, u'w');
    EXPECT_EQ(WrapSubtitle(wide, 770.0f, measure), (std::vector<std::u16string>{wide}));
    EXPECT_EQ(WrapSubtitle(wide + u" a b", 770.0f, measure), (std::vector<std::u16string>{wide, u"a b"}))
        << "an overlong first word stands alone and the rest still wraps";
    EXPECT_TRUE(WrapSubtitle(u"", 770.0f, measure).empty());
}

// One and two lines stand where they always stood; more move up, then closer, but every line stays whole
// inside the lower bar (rows 500 to 600).
TEST(PlaceSubtitle, LinesStayInsideTheLowerBar)
{
    // Three lines from the usual 533.333 would end at 533.333 + 64 + 18, about 615, so the block
    // moves up to 512 and ends at 594. Four lines start at 506 with a step of 23.333 and also end
    // at 594.
    const struct
    {
        std::size_t lines;
        float top;
        float step;
    } cases[] = {{1, 533.333f, 32.0f}, {2, 533.333f, 32.0f}, {3, 512.0f, 32.0f}, {4, 506.0f, 23.333334f}};
    for (const auto& c : cases)
    {
        const kxSubtitleLayout layout = PlaceSubtitle(c.lines, 18.0f);
        EXPECT_FLOAT_EQ(layout.top, c.top) << c.lines;
        EXPECT_FLOAT_EQ(layout.step, c.step) << c.lines;
        EXPECT_GE(layout.top, 500.0f);
        EXPECT_LE(layout.top + layout.step * static_cast<float>(c.lines - 1) + 18.0f, 600.0f) << c.lines;
    }
}

TEST_F(ScreenSoundNodesTest, TheHUDLinkWrapsItsStoredModesAndShowsItsSubjects)
{
    // Modes wrap by 5 and kinds by 3, and negative values come out non-negative: 7 becomes 2 and
    // -1 becomes 4, while kind 4 becomes 1 and -2 becomes 1.
    const struct
    {
        std::int32_t mode;
        std::int32_t kind;
        std::int32_t wantMode;
        std::int32_t wantKind;
    } cases[] = {{7, 4, 2, 1}, {4, 2, 4, 2}, {-1, -2, 4, 1}};
    for (const auto& c : cases)
    {
        kxScript script;
        // The values go in through a script because the wrapping is part of reading; a test that
        // sets the member directly bypasses it.
        script.nodes = {ScriptNode("kxHUDLink", {}, {{"mode", c.mode}, {"kind", c.kind}})};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScript(manager, script, roots));
        const auto* link = NodeAt<kxHUDLink>(manager, roots[0]);
        EXPECT_EQ(link->mode, c.wantMode) << c.mode;
        EXPECT_EQ(link->textKind, c.wantKind) << c.kind;
        DeleteAll(manager);
    }

    auto* link = Add<kxHUDLink>();
    auto* shown = Add<Answerer>();
    Trigger(link, shown->id);
    Trigger(link, shown->id);
    // Triggering twice with the same subject stores it twice; duplicates are not merged.
    EXPECT_EQ(link->activeNodes, (std::vector<std::int32_t>{shown->id, shown->id}));
    EXPECT_EQ(link->shown, 1);
    Reset(link);
    EXPECT_EQ(link->shown, 0);
}

TEST_F(ScreenSoundNodesTest, TheHUDArrowPointsAtTheNearestLivingTarget)
{
    kxEntityCamera camera;
    camera.SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    scope.game.camera = &camera;
    auto* link = Add<kxHUDLink>();
    link->mode = kxHUDLink::kArrow;
    auto* names = Add<Answerer>();
    auto* far = Add<Answerer>();
    auto* near = Add<Answerer>();
    auto* dead = Add<Answerer>();
    far->place = Vec3{300.0f, 0.0f, 0.0f};
    near->place = Vec3{0.0f, 0.0f, -100.0f};
    dead->place = Vec3{1.0f, 0.0f, 0.0f};
    dead->health = 0.0f;
    // From the camera at the origin the dead target is 1 away, the near one 100 and the far one
    // 300. Skipping the dead one and the handle that names nothing leaves the near one.
    names->answer = {far->id, dead->id, near->id, 4242};
    kxRenderPayload render;
    manager.HandleById(link->id, kxRender, render);
    EXPECT_TRUE(scope.game.arrows.empty()) << "hidden until triggered";
    Trigger(link, names->id);
    render.passIndex = 7;
    manager.HandleById(link->id, kxRender, render);
    EXPECT_EQ(scope.game.arrows, (std::vector<Vec3>{near->place})) << "in any pass";
    // The camera is a local, while the game scope lives on into TearDown, so the pointer is
    // cleared before it dangles.
    scope.game.camera = nullptr;
}

TEST_F(ScreenSoundNodesTest, ScreenImageFadesWithTheEffectsAndAResetInTheFadeInSkipsTheLinks)
{
    // The effects gain is this option times one minus the image's factor: half-way through the
    // fade-in it is 0.8 * 0.5 = 0.4.
    SoundVolumeOption.value = 0.8f;
    auto* image = Add<kxScreenImage>();
    image->fadeIn = 1.0f;
    image->wait = 1.0f;
    image->fadeOut = 1.0f;
    image->links = {AddProbe()};
    EXPECT_FALSE(image->Running());
    Trigger(image);
    Update(image, 0.5f);
    EXPECT_FLOAT_EQ(image->Factor(), 0.5f);
    EXPECT_FLOAT_EQ(WorldSoundGroup.gain, 0.4f);
    Update(image, 1.0f);
    EXPECT_FLOAT_EQ(WorldSoundGroup.gain, 0.0f) << "silent in the wait";
    EXPECT_TRUE(log.empty());
    // Time left over from one phase counts in the next. The total is now 2.25 seconds, a quarter
    // into the fade-out, so the gain is 0.8 * 0.25 = 0.2.
    Update(image, 0.75f);
    EXPECT_EQ(log.size(), 1u) << "the links fire when the wait ends";
    EXPECT_FLOAT_EQ(WorldSoundGroup.gain, 0.2f) << "coming back in the fade-out";
    Update(image, 1.0f);
    EXPECT_FALSE(image->Running());
    EXPECT_FLOAT_EQ(WorldSoundGroup.gain, 0.8f) << "back when the fade-out ends";

    log.clear();
    Trigger(image);
    Update(image, 0.25f);
    // The reset comes at a quarter of the fade-in and goes straight to the fade-out, so the wait,
    // whose end fires the links, never happens.
    Reset(image);
    Update(image, 0.01f);
    EXPECT_NEAR(image->Factor(), 0.991f, 1e-4f) << "at full level, then fading";
    Update(image, 2.0f);
    EXPECT_TRUE(log.empty());
    // The group is shared by the whole process, so its gain is set to 1 again for the tests that
    // follow.
    WorldSoundGroup.SetGain(1.0f);
}

TEST_F(ScreenSoundNodesTest, TextMessagesShowTheirKeyAndNotesOnlyPassTheTriggerOn)
{
    auto* message = Add<kxCreateTextMessage>();
    auto* note = Add<kxTextNote>();
    message->key = 9100;
    message->links = {note->id};
    note->links = {AddProbe()};
    Trigger(message, 3);
    EXPECT_EQ(scope.game.shownKeys, (std::vector<std::int32_t>{9100}));
    // Subject 3 arrives unchanged after two hops: neither the message nor the note puts its own
    // handle in its place.
    EXPECT_EQ(log, (std::vector<std::string>{"probe 3"}));
}

TEST_F(ScreenSoundNodesTest, MusicFollowsItsSubjectAndFadesOverOneSecondAfterAReset)
{
    FollowedChannel channel;
    auto* music = Add<kxPlayMusic>();
    auto* subject = Add<Answerer>();
    auto* car = Add<Answerer>();
    car->place = Vec3{1.0f, 2.0f, 3.0f};
    subject->answer = {car->id};
    // The channel and the playing flag are set by hand, so the node behaves as if its music had
    // started, with no audio device.
    music->channel = &channel;
    music->playing = 1;
    // The subject is not the car itself but a node that answers with the car, so the music has to
    // resolve it before taking a position.
    music->subject = subject->id;

    scope.game.playerEntity = car->id;
    Update(music, 1.0f / 75.0f);
    EXPECT_FALSE(channel.positional) << "the player's own car: no position";
    EXPECT_EQ(channel.volume, 1.0f);
    // Once the player is no longer in that car, the same update turns the channel positional,
    // halves the volume and moves it to the car.
    scope.game.playerEntity = 0;
    Update(music, 1.0f / 75.0f);
    EXPECT_TRUE(channel.positional);
    EXPECT_EQ(channel.volume, 0.5f);
    EXPECT_EQ(channel.position, car->place);

    channel.volume = 1.0f;
    Reset(music);
    int steps = 0;
    // The limit of 200 keeps a fade that never ends from hanging the test. One second at 75
    // updates a second is 75 steps, give or take one for rounding in the summed time.
    while (music->channel != nullptr && steps < 200)
    {
        Update(music, 1.0f / 75.0f);
        ++steps;
    }
    EXPECT_NEAR(steps, 75, 1);
}

TEST_F(ScreenSoundNodesTest, LoopsAreHandedOverLocallyOnlyAndADestroySoundWithoutOneDoesNothing)
{
    FollowedChannel channel;
    auto* loop = Add<kxCreateSound>();
    auto* silent = Add<kxCreateSound>();
    auto* stop = Add<kxDestroySound>();
    // A sound without a channel and a handle that names nothing come before the loop, so the node
    // must get past both to reach it.
    stop->links = {silent->id, 4242, loop->id};
    loop->channel = &channel;

    // The request carries a pointer: the transports drop it, and a node refuses it from a peer.
    EXPECT_TRUE(IsLocalOnlyMessage(static_cast<std::int32_t>(kxGetTriggerSound.Id())));
    kxTriggerSoundPayload asked;
    // Sent under the host's sender id, the request returns 0 and the loop keeps its channel. The
    // trigger below makes the same request locally and succeeds.
    EXPECT_EQ(manager.HandleById(loop->id, kxGetTriggerSound, asked, kHostSender), 0);
    EXPECT_EQ(loop->channel, &channel);

    Trigger(stop);
    EXPECT_EQ(loop->channel, nullptr) << "handed over and released";
    EXPECT_EQ(silent->channel, nullptr);
}

TEST_F(ScreenSoundNodesTest, TheEntityCacheGathersTargetsUntilReset)
{
    auto* cache = Add<kxEntityCache>();
    auto* maker = Add<Answerer>();
    cache->links = {AddProbe()};
    maker->answer = {11};
    Trigger(cache, maker->id);
    // Targets are taken at the moment of the trigger. Changing the answer afterwards adds to the
    // stored 11 instead of replacing it, and the repeated 12 is kept twice.
    maker->answer = {12, 12};
    Trigger(cache, maker->id);
    EXPECT_EQ(Targets(cache), (std::vector<std::int32_t>{11, 12, 12}));
    // The links fire once for each trigger, not once for each of the three gathered targets.
    EXPECT_EQ(log.size(), 2u);
    Reset(cache);
    EXPECT_TRUE(Targets(cache).empty());
}

} // namespace
