#include <gtest/gtest.h>

#include "CityLifeFixture.h"
#include "game/session/world/AmbientSound.h"
#include "platform/core/Rand.h"

namespace
{

// Emitters at the origin, heard within 100 units and starting samples within 200.
class AmbientSoundTest : public CityLifeFixture
{
protected:
    void SetUp() override
    {
        CityLifeFixture::SetUp();
        for (const char* file : {"Traffic1.WAV", "Birds1.WAV", "Birds2.WAV", "Birds3.WAV"})
        {
            WriteSound(std::string("Audio/Ambient/") + file);
        }
        PlaceCamera(Vec3{});
    }

    kxAmbientSound& Make(const char16_t* prefix)
    {
        auto* emitter = new kxAmbientSound();
        emitter->minimumDistance = 100.0f;
        emitter->maximumDistance = 200.0f;
        emitter->Setup(prefix);
        game->entities->Add(emitter);
        return *emitter;
    }

    // One world step of the emitter.
    static void Step(kxAmbientSound& emitter, float dt) { kxSend(&emitter, kxUpdate, dt); }
};

TEST_F(AmbientSoundTest, OneFileLoopsFromTheStartAndNoneIsSilent)
{
    // Far beyond the emitters' range: the loop plays regardless.
    PlaceCamera(Vec3{5000.0f, 0.0f, 0.0f});
    kxAmbientSound& loop = Make(u"Traffic");
    ASSERT_EQ(sounds->channels.size(), 1u);
    const KeptChannel& channel = *sounds->channels[0];
    EXPECT_EQ(loop.loopChannel, &channel);
    EXPECT_EQ(channel.file, u"Audio\\Ambient\\Traffic1.WAV");
    EXPECT_TRUE(channel.positional);
    EXPECT_EQ(channel.plays, 1);
    EXPECT_TRUE(channel.looping);
    EXPECT_EQ(channel.minimum, 100.0f);
    EXPECT_EQ(channel.maximum, 200.0f);
    EXPECT_EQ(channel.parent, &WorldSoundGroup);

    kxAmbientSound& silent = Make(u"Rain");
    EXPECT_TRUE(silent.samples.empty());
    PlaceCamera(Vec3{});
    for (int i = 0; i < 100; ++i)
    {
        Step(loop, 0.5f);
        Step(silent, 0.5f);
    }
    EXPECT_TRUE(sounds->sounds3D.empty());
    EXPECT_EQ(sounds->channels.size(), 1u);

    // Going, the loop goes back to the device and the device forgets the emitter.
    loop.Delete();
    EXPECT_TRUE(sounds->channels.empty());
    EXPECT_EQ(sounds->forgotten, std::vector<kxSoundHandle*>{&loop});
    // Nothing but its update reaches an emitter: no base class answers for it.
    EXPECT_FALSE(silent.CanHandle(kxGameReset.Id()));
    EXPECT_EQ(silent.Handle(kxRender.Id(), nullptr, 0, 0), 0);
}

TEST_F(AmbientSoundTest, SeveralFilesPlayOneAtRandomWithinRangeAndPauseFiveToTenSecondsAfterEach)
{
    kxAmbientSound& birds = Make(u"Birds");
    ASSERT_EQ(birds.samples.size(), 3u);
    EXPECT_EQ(birds.loopChannel, nullptr);
    // Exactly at the maximum distance nothing starts; a little nearer the first update starts a sample.
    PlaceCamera(Vec3{0.0f, 0.0f, 200.0f});
    Step(birds, 0.1f);
    EXPECT_TRUE(sounds->sounds3D.empty());
    PlaceCamera(Vec3{0.0f, 0.0f, 199.0f});
    platform::SeedRand(7);
    Step(birds, 0.1f);
    ASSERT_EQ(sounds->sounds3D.size(), 1u);
    const KeptSounds::Sound3D& first = sounds->sounds3D[0];
    platform::SeedRand(7);
    EXPECT_EQ(first.file, birds.samples[static_cast<std::size_t>(platform::Rand()) % 3]);
    EXPECT_EQ(first.position, birds.position);
    EXPECT_EQ(first.minimum, 100.0f);
    EXPECT_EQ(first.maximum, 200.0f);
    EXPECT_EQ(first.gain, WorldSoundGroup.GetEffectiveGain());
    EXPECT_EQ(first.handle, &birds);

    // While it plays nothing more starts.
    for (int i = 0; i < 1000; ++i)
    {
        Step(birds, 1.0f);
    }
    EXPECT_EQ(sounds->sounds3D.size(), 1u);

    // Its end starts the pause; the next sample comes in the first update after it.
    KeptSounds::Finish(birds);
    const float pause = birds.timer;
    EXPECT_GE(pause, 5.0f);
    EXPECT_LE(pause, 10.0f);
    float waited = 0.0f;
    while (sounds->sounds3D.size() == 1 && waited < 20.0f)
    {
        Step(birds, 0.25f);
        waited += 0.25f;
    }
    EXPECT_GT(waited, pause);
    EXPECT_LE(waited, pause + 0.25f);
    EXPECT_EQ(sounds->sounds3D.size(), 2u);
}

// A request the device drops (every loader busy) never ends; the emitter pauses and tries again rather than
// waiting for it for good.
TEST_F(AmbientSoundTest, ADroppedSampleIsTriedAgainAfterAPause)
{
    kxAmbientSound& birds = Make(u"Birds");
    sounds->refuse = true;
    Step(birds, 0.1f);
    EXPECT_GE(birds.timer, 5.0f);
    EXPECT_LE(birds.timer, 10.0f);
    sounds->refuse = false;
    for (int i = 0; i < 41 && sounds->sounds3D.empty(); ++i)
    {
        Step(birds, 0.25f);
    }
    EXPECT_EQ(sounds->sounds3D.size(), 1u);
}

} // namespace
