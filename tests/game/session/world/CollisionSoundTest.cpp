/*
 * Checks how a collision sound fills its channels from the files that share its prefix, and how
 * the objects of a set share that one sound. Bumps reach the sound through an object's extensions
 * pointer, and the recording device keeps what each channel was told to do. The engine's frame
 * number decides whether another hit may sound, so the tests advance it by hand. Channels belong
 * to the device: a sound holds plain pointers and gives them back when it is destroyed.
 */
#include <gtest/gtest.h>

#include <set>

#include "CityLifeFixture.h"
#include "engine/runtime/Engine.h"
#include "game/session/world/CollisionSound.h"
#include "platform/core/Rand.h"
#include "support/LogCapture.h"

namespace
{

class CollisionSoundTest : public CityLifeFixture
{
protected:
    void SetUp() override
    {
        CityLifeFixture::SetUp();
        // Three names start with "Hit_Metal", one with "Hit_Wood", and the phone has nothing but
        // an ".OGG" name, which must not count as a file of its set.
        for (const char* file :
             {"Hit_Metal1.WAV", "Hit_Metal2.WAV", "Hit_Metal_Big.WAV", "Hit_Wood.WAV", "Hit_Phone1.OGG"})
        {
            WriteSound(std::string("Audio/") + file);
        }
        gEngine->frameNumber = 10;
    }
    void TearDown() override
    {
        gEngine->frameNumber = 0;
        CityLifeFixture::TearDown();
    }

    // The channels the device made for the sound, in the sound's order.
    std::vector<KeptChannel*> ChannelsOf(const kxCollisionSound& sound) const
    {
        std::vector<KeptChannel*> kept;
        for (kxAudioChannel* channel : sound.channels)
        {
            // The cast holds because the fixture's device makes no other kind of channel.
            kept.push_back(static_cast<KeptChannel*>(channel));
        }
        return kept;
    }
};

TEST_F(CollisionSoundTest, ASetFillsEightPositionalChannelsFromItsFilesAtRandom)
{
    const struct
    {
        const char16_t* set;
        std::set<std::u16string> files;
    } cases[] = {
        {u"Hit_Metal", {u"Audio\\Hit_Metal1.WAV", u"Audio\\Hit_Metal2.WAV", u"Audio\\Hit_Metal_Big.WAV"}},
        // One file fills every channel.
        {u"Hit_Wood", {u"Audio\\Hit_Wood.WAV"}},
    };
    // A fixed seed makes the draws repeatable; the test needs the eight draws for metal to hit all
    // three files at least once.
    platform::SeedRand(1);
    for (const auto& c : cases)
    {
        // Takes the first eight characters, so the metal case is traced as "Hit_Meta".
        SCOPED_TRACE(std::string(c.set, c.set + 8));
        // Lives for one round of the loop; its destructor returns the eight channels, which the
        // check after the loop relies on.
        kxCollisionSound sound(c.set);
        ASSERT_EQ(sound.channels.size(), 8u);
        std::set<std::u16string> used;
        for (const KeptChannel* channel : ChannelsOf(sound))
        {
            used.insert(channel->file);
            EXPECT_TRUE(channel->positional);
            EXPECT_EQ(channel->minimum, 25.0f);
            EXPECT_EQ(channel->maximum, 250.0f);
            EXPECT_EQ(channel->priority, 1.0f);
            EXPECT_EQ(channel->parent, &WorldSoundGroup);
            EXPECT_EQ(channel->plays, 0);
        }
        EXPECT_EQ(used, c.files);
    }
    EXPECT_TRUE(sounds->channels.empty()) << "the channels went back to the device";
}

// One object of a set serves all of its objects, and plays at most once an engine frame.
TEST_F(CollisionSoundTest, TwoObjectsOfASetHitInOneFrameSoundOnceAndInTwoFramesTwice)
{
    const std::vector<kxDynamicObject*> barricades =
        LoadObjects({Dynamic(u"BARRICADE_A", Vec3{}), Dynamic(u"BARRICADE_B", Vec3{300.0f, 0.0f, 0.0f}),
                     Dynamic(u"BARRICADE_C", Vec3{-300.0f, 0.0f, 0.0f})});
    ASSERT_EQ(barricades.size(), 3u);
    kxCollisionSound& metal = *CollisionSoundTable[kHitMetal];
    // Both objects point at the same table entry, so they share its channels and its once-a-frame
    // limit.
    ASSERT_EQ(barricades[0]->extensions, &metal);
    ASSERT_EQ(barricades[1]->extensions, &metal);
    const std::vector<KeptChannel*> channels = ChannelsOf(metal);
    ASSERT_EQ(channels.size(), 8u);

    Bumper car(0x08);
    Bump(*barricades[0], car);
    // Still frame 10: this hit is dropped although it strikes another object, and it must not use
    // up a channel.
    Bump(*barricades[1], car);
    EXPECT_EQ(channels[0]->plays, 1);
    EXPECT_EQ(channels[0]->rewinds, 1);
    EXPECT_FALSE(channels[0]->looping);
    EXPECT_EQ(channels[0]->position, barricades[0]->position);
    EXPECT_EQ(channels[1]->plays, 0) << "the second hit in the frame is silent";

    // Without a new frame number the third hit would be silent as well.
    ++gEngine->frameNumber;
    Bump(*barricades[2], car);
    EXPECT_EQ(channels[1]->plays, 1) << "the next frame plays the next channel";
    EXPECT_EQ(channels[1]->position, barricades[2]->position);
    // Two sounds played from channels 0 and 1; the silent hit in between did not advance the
    // index.
    EXPECT_EQ(metal.nextChannel, 2);
}

TEST_F(CollisionSoundTest, ASetWithoutFilesIsReportedOnceAndSilent)
{
    // Must exist before the load, because missing sets are reported while the objects are loaded.
    LogCapture log;
    const std::vector<kxDynamicObject*> cones =
        LoadObjects({Dynamic(u"PION_1", Vec3{}), Dynamic(u"PION_2", Vec3{300.0f, 0.0f, 0.0f})});
    // Two cones share the set, yet the line may appear just once.
    int reported = 0;
    for (const std::u16string& line : log.Lines())
    {
        reported += line.find(u"Hit_Cone not found") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(reported, 1);
    // ".OGG" files are not of the set.
    EXPECT_TRUE(log.Has(u"Hit_Phone not found"));
    EXPECT_TRUE(CollisionSoundTable[kHitCone]->channels.empty());
    Bumper car(0x08);
    Bump(*cones[0], car);
    EXPECT_NE(cones[0]->body, nullptr) << "the cone still falls";
    // Loading fills the whole table, not just the sets its objects use: metal and wood take eight
    // channels each, and a set without files asks for none.
    EXPECT_EQ(sounds->channels.size(), 2u * 8u) << "metal and wood only";
}

} // namespace
