// The intro player on a short movie in memory, stepped by hand: pictures when they are due (the first at
// once, late ones passed over), the end once every picture is shown and the sound handed over (with a
// channel: heard); and the keys that end a movie.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioChannel.h"
#include "engine/audio/SoundData.h"
#include "engine/files/FileSystem.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/runtime/Engine.h"
#include "game/session/IntroMoviePlayer.h"
#include "platform/window/Window.h"
#include "support/AudioDoubles.h"
#include "support/LogCapture.h"
#include "tools/movie/MovieWriter.h"

namespace
{

class IntroMoviePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = InstallMemorySource();
        // Ten pictures at 25 a second over 0.4 s of tone.
        MovieWriterSettings settings;
        settings.width = 32;
        settings.height = 24;
        settings.frameCount = 10;
        std::string error;
        files->files[u"INTRO1.AVI"] =
            WriteMovie(settings, [](int, std::vector<std::uint32_t>& pixels) { std::fill(pixels.begin(), pixels.end(), 0u); },
                       error);
        ASSERT_FALSE(files->files[u"INTRO1.AVI"].empty()) << error;
    }
    void TearDown() override { kxFileSystem::RemoveAllSources(); }

    MemoryFileSource* files = nullptr;
};

TEST_F(IntroMoviePlayerTest, PicturesComeWhenDueAndTheMovieEndsAfterItsSound)
{
    kxIntroMoviePlayer player;
    ASSERT_TRUE(player.Open(u"Intro1.AVI"));
    EXPECT_TRUE(player.playing);
    struct Step
    {
        double elapsed;
        int shown;
        bool goesOn;
    };
    const Step steps[] = {
        {0.0, 1, true},    // the first picture at once
        {0.039, 1, true},  // the second is due at 0.04
        {0.04, 2, true},
        {0.2, 6, true},    // behind: every picture due is taken, the late ones not drawn
        {0.39, 10, true},  // every picture shown; the sound runs to 0.4
        {0.41, 10, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.elapsed);
        EXPECT_EQ(player.Advance(step.elapsed), step.goesOn);
        EXPECT_EQ(player.framesShown, step.shown);
    }
    player.Close();
    EXPECT_FALSE(player.playing);
    EXPECT_FALSE(player.Advance(1.0));
}

// A channel whose output the test moves on; it keeps the sound it is given, as a real one does.
class HeardChannel final : public QuietChannel
{
public:
    explicit HeardChannel(std::unique_ptr<kxSoundData> given) : data(std::move(given)) {}
    float GetHeardTime() override { return heard; }

    std::unique_ptr<kxSoundData> data;
    float heard = 0.0f;
};

class HeardAudio final : public QuietAudio
{
public:
    using kxAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest& request) override
    {
        channel = new HeardChannel(std::move(request.data));
        return channel;
    }
    void DestroyChannel(kxAudioChannel* gone) override
    {
        delete gone;
        channel = nullptr;
    }
    HeardChannel* channel = nullptr;
};

// The clock says when pictures are due; the output says when the sound has been heard. On a busy machine
// the output falls behind the clock, and the movie waits for it, though not for ever.
TEST_F(IntroMoviePlayerTest, WithSoundTheMovieEndsWhenTheOutputHasTakenIt)
{
    for (const bool stalls : {false, true})
    {
        SCOPED_TRACE(stalls ? "the output stalls" : "the output is slow");
        HeardAudio audio;
        kxIntroMoviePlayer player;
        player.audio = &audio;
        ASSERT_TRUE(player.Open(u"Intro1.AVI"));
        player.StartSound();
        ASSERT_NE(audio.channel, nullptr);
        for (double elapsed = 0.0; elapsed < 2.5; elapsed += 0.05)
        {
            ASSERT_TRUE(player.Advance(elapsed)) << elapsed;
        }
        EXPECT_EQ(player.framesShown, 10);
        if (stalls)
        {
            // The clock's 0.4 s of sound plus the grace, and then some.
            EXPECT_FALSE(player.Advance(0.4 + kxIntroMoviePlayer::kSoundDelay + kxIntroMoviePlayer::kSoundGrace + 0.2));
            continue;
        }
        audio.channel->heard = 0.3f;
        EXPECT_TRUE(player.Advance(2.5));
        audio.channel->heard = 0.5f;
        EXPECT_FALSE(player.Advance(2.55));
    }
}

TEST_F(IntroMoviePlayerTest, MissingAndBrokenFilesAreSkippedWithALogLine)
{
    files->files[u"BROKEN.AVI"] = std::vector<std::uint8_t>(files->files[u"INTRO1.AVI"].begin(),
                                                            files->files[u"INTRO1.AVI"].begin() + 20);
    LogCapture log(2);
    kxIntroMoviePlayer player;
    EXPECT_FALSE(player.Open(u"Missing.AVI"));
    EXPECT_TRUE(log.Has(u"Missing.AVI is missing"));
    EXPECT_FALSE(player.Open(u"Broken.AVI"));
    EXPECT_TRUE(log.Has(u"Broken.AVI is skipped"));
    EXPECT_FALSE(player.playing);
    // Playing what did not open returns at once.
    player.Play(nullptr);
    EXPECT_EQ(player.framesShown, 0);
}

TEST_F(IntroMoviePlayerTest, EscapeAndEnterEndTheMovieOtherKeysDoNot)
{
    kxIntroMoviePlayer player;
    kxIntroKeyListener listener(&player);
    EXPECT_EQ(listener.messages, std::vector<std::uint32_t>({platform::kWmKeyDown}));
    struct Case
    {
        std::uint64_t key;
        bool ends;
    };
    for (const Case c : {Case{platform::kVkEscape, true}, Case{platform::kVkReturn, true}, Case{32, false},
                         Case{platform::kVkTab, false}})
    {
        player.playing = true;
        EXPECT_EQ(listener.Handle(nullptr, platform::kWmKeyDown, c.key, 0), 0);
        EXPECT_EQ(player.playing, !c.ends) << c.key;
    }
}

} // namespace
