/*
 * Plays a movie by polling: Open builds the decoder and the textures, Play loops over Advance, and
 * Advance first feeds sound, then shows what is due against one clock of elapsed seconds. Samples
 * go from the decoder through FeedSound into a locked queue that the audio channel drains.
 * Pictures go into one of two textures in turn and through a sprite renderer to the window.
 * StartSound has to run before Advance for the sound to be heard, because samples taken without a
 * channel are dropped. Open begins with Close, so one player can take several movies in turn.
 */
#include "game/session/IntroMoviePlayer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/SoundData.h"
#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/Timer.h"
#include "engine/files/FileSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/window/Window.h"

namespace
{

constexpr std::int32_t kFrameBytes = platform::kMovieChannels * 2;
// A picture later than this is not drawn: the next one is due about now.
constexpr double kLatePicture = 0.1;

// The movie's bytes through the file system's stream.
class StreamSource final : public platform::MovieSource
{
public:
    explicit StreamSource(std::unique_ptr<kxStream> file) : stream(std::move(file)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        // The count is clipped to what is left: at position 90 of a 100-byte file, a request for
        // 32 reads 10. A failed read is reported as 0 bytes, the same as the end.
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(count, Size() - stream->Tell()));
        return n > 0 ? std::max(0, stream->Read(buffer, n)) : 0;
    }
    bool Seek(std::int64_t position) override
    {
        // The end itself is a valid position; the range is tested before the cast narrows the
        // value to 32 bits.
        if (position < 0 || position > Size())
        {
            return false;
        }
        stream->Seek(static_cast<std::int32_t>(position), 0);
        return stream->Tell() == position;
    }
    std::int64_t Size() override { return stream->Size(); }

private:
    std::unique_ptr<kxStream> stream;
};

} // namespace

// The movie's sound as the channel's stream reads it: what the player hands over, nothing more, so the
// channel's ring stays a fixed time ahead of what is heard.
class kxIntroMoviePlayer::Sound final : public kxSoundData
{
public:
    Sound()
    {
        name = u"Movie";
        format.formatTag = 1;
        format.channels = platform::kMovieChannels;
        format.samplesPerSecond = platform::kMovieSampleRate;
        format.blockAlign = kFrameBytes;
        format.bytesPerSecond = platform::kMovieSampleRate * kFrameBytes;
        format.bitsPerSample = 16;
        // The queue cannot know its final length, so it claims the largest one; Advance decides
        // when the movie is over.
        dataLength = INT_MAX;
        playCount = -1;
    }

    // Hands out whole sample frames only: with two channels, a count of 10 bytes gives 2 frames,
    // or 8 bytes. A short queue gives less than asked, and an empty one gives 0, which does not
    // mean the movie has ended, since Append may add more.
    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        kxLockGuard guard(lock);
        const std::size_t wanted = static_cast<std::size_t>(std::max(0, count)) / kFrameBytes * 2;
        const std::size_t n = std::min(wanted, queued.size() - head);
        if (n == 0)
        {
            return 0;
        }
        std::memcpy(buffer, queued.data() + head, n * sizeof(std::int16_t));
        head += n;
        // Samples already read stay at the front until the queue is drained. Clearing it and
        // resetting head belong together, as the subtraction above needs head never to pass the
        // queue's size.
        if (head == queued.size())
        {
            queued.clear();
            head = 0;
        }
        return static_cast<std::int32_t>(n * sizeof(std::int16_t));
    }
    // Samples are dropped once read, so there is nothing to loop over or seek back to.
    void SetLoops(std::int32_t) override {}
    void Seek(float) override {}
    float Tell() override { return 0.0f; }
    float Length() override { return 0.0f; }

    // The count is in single samples, not in frames or bytes.
    void Append(const std::int16_t* samples, std::size_t count)
    {
        kxLockGuard guard(lock);
        queued.insert(queued.end(), samples, samples + count);
    }

private:
    kxCriticalSection lock;
    std::vector<std::int16_t> queued VR_GUARDED_BY(lock);
    std::size_t head VR_GUARDED_BY(lock) = 0;
};

kxIntroKeyListener::kxIntroKeyListener(kxIntroMoviePlayer* owner) : player(owner)
{
    // Handle tests the key code without looking at the message number, so another message added
    // here would need a check there.
    messages.push_back(platform::kWmKeyDown);
}

std::int64_t kxIntroKeyListener::Handle(kxWindow*, std::uint32_t, std::uint64_t wparam, std::int64_t)
{
    if (wparam == platform::kVkEscape || wparam == platform::kVkReturn)
    {
        // Only lowers the flag; Play notices it after pumping messages and does the stopping
        // itself.
        player->playing = false;
    }
    return 0;
}

kxIntroMoviePlayer::kxIntroMoviePlayer() = default;

kxIntroMoviePlayer::~kxIntroMoviePlayer()
{
    Close();
}

// On failure the decoder stays null and playing false, so a following Play returns at once. The
// devices chosen here are kept by Close and used again for the next movie.
bool kxIntroMoviePlayer::Open(const std::u16string& fileName)
{
    Close();
    name = fileName;
    if (video == nullptr)
    {
        video = gEngine->video.get();
    }
    if (audio == nullptr)
    {
        audio = gEngine->audio.get();
    }
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(fileName);
    if (stream == nullptr || !stream->Exists())
    {
        LogNotice(gLog, "kxIntroMoviePlayer: %s is missing", fileName.c_str());
        return false;
    }
    std::string error;
    decoder = platform::MovieDecoder::Open(std::make_unique<StreamSource>(std::move(stream)), error);
    if (decoder == nullptr)
    {
        LogNotice(gLog, "kxIntroMoviePlayer: %s is skipped: %hs", fileName.c_str(), error.c_str());
        return false;
    }
    // Without pictures or a video device, no texture is made; DrawPicture then returns early and
    // the movie still runs with its sound.
    if (video != nullptr && decoder->HasVideo())
    {
        kxTextureDesc desc;
        desc.format = kxFormatA8R8G8B8;
        desc.imageWidth = desc.width = decoder->Width();
        desc.imageHeight = desc.height = decoder->Height();
        desc.dynamic = true;
        for (kxTexture*& picture : pictures)
        {
            picture = video->CreateTexture(desc);
        }
        // The engine's overlay, made now if the movies come before it; one of the player's own only for a
        // video that is not the engine's. Overlays made and dropped one after another on a device are
        // best avoided (the GL device has been seen to crash in the second one's first draw).
        if (gEngine->video.get() == video)
        {
            if (gEngine->overlay == nullptr)
            {
                gEngine->CreateSpriteRenderer();
            }
            overlay = gEngine->overlay.get();
        }
        else
        {
            if (ownOverlay == nullptr || ownOverlay->video != video)
            {
                ownOverlay = std::make_unique<kxSpriteRenderer>(video);
            }
            overlay = ownOverlay.get();
        }
    }
    playing = true;
    return true;
}

void kxIntroMoviePlayer::Close()
{
    // The channel owns the sound object, so both pointers are dropped together. The audio pointer
    // is set whenever a channel exists, because StartSound makes none without it.
    if (channel != nullptr)
    {
        audio->DestroyChannel(channel);
        channel = nullptr;
        sound = nullptr;
    }
    for (kxTexture*& picture : pictures)
    {
        delete picture;
        picture = nullptr;
    }
    // Only the pointer is dropped: the renderer belongs to the engine or to ownOverlay.
    overlay = nullptr;
    decoder.reset();
    playing = false;
    pending = false;
    picturesDone = false;
    soundFed = 0.0;
    framesShown = 0;
}

// Draws the picture the decoder produced last, so NextFrame must have succeeded before. If the
// lock or the conversion fails, nothing is presented, yet the callers still count the picture.
void kxIntroMoviePlayer::DrawPicture()
{
    kxTexture* picture = pictures[nextPicture];
    if (picture == nullptr || video == nullptr)
    {
        return;
    }
    nextPicture = 1 - nextPicture;
    const int w = decoder->Width();
    const int h = decoder->Height();
    const Rect whole{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
    const kxLockedLevel locked = picture->LockLevel(whole, 0);
    if (locked.bits == nullptr)
    {
        return;
    }
    const bool converted = decoder->ConvertFrame(locked.bits, locked.pitch, w, h);
    // Unlocked before the result is tested, so that a failed conversion does not leave the texture
    // locked.
    picture->UnlockLevel(0);
    if (!converted)
    {
        return;
    }
    // The whole picture as large as the window allows, its aspect kept, on black.
    const auto screenWidth = static_cast<float>(video->viewportWidth);
    const auto screenHeight = static_cast<float>(video->viewportHeight);
    // The smaller ratio makes both sides fit: 640x480 in a 1920x1080 viewport gives min(3, 2.25),
    // so the picture is 1440x1080 with 240 pixels of black left and right.
    const float scale = std::min(screenWidth / static_cast<float>(w), screenHeight / static_cast<float>(h));
    const float drawnWidth = static_cast<float>(w) * scale;
    const float drawnHeight = static_cast<float>(h) * scale;
    const float left = (screenWidth - drawnWidth) / 2.0f;
    const float top = (screenHeight - drawnHeight) / 2.0f;
    video->BeginScene();
    video->Clear(1, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    overlay->DrawImageScaled(picture, whole, Rect{left, top, left + drawnWidth, top + drawnHeight},
                             Colour{1.0f, 1.0f, 1.0f, 1.0f}, kxSpriteRenderer::SolidShader());
    video->EndScene();
    video->Present();
}

// Ignores the clock, feeds no sound and leaves pending alone, so mixing it with Advance on one
// movie would put pendingTime out of step with the decoder's picture.
bool kxIntroMoviePlayer::ShowNextFrame()
{
    double seconds = 0.0;
    if (decoder == nullptr || !decoder->NextFrame(seconds))
    {
        return false;
    }
    DrawPicture();
    ++framesShown;
    return true;
}

// Tops the channel up to kSoundLead ahead of the clock, handing over only what lies past soundFed.
// At 0.5 s with 1.0 s already fed, the target is 1.5 s and half a second is due.
void kxIntroMoviePlayer::FeedSound(double elapsed)
{
    if (!decoder->HasAudio())
    {
        return;
    }
    const double until = elapsed + kSoundLead;
    decoder->DecodeSoundUntil(until);
    std::vector<std::int16_t> samples;
    // Silence where the sound starts later than the movie.
    const double gap = std::min(decoder->SoundTime(), until) - soundFed;
    // If the sound starts at 0.4 s, the first pass queues 0.4 s of silence and then 0.6 s of
    // samples. A start beyond the target is clipped to it, and later passes add the rest.
    if (gap > 0.0 && decoder->SoundFrames() > 0)
    {
        samples.assign(static_cast<std::size_t>(gap * platform::kMovieSampleRate) * platform::kMovieChannels, 0);
        soundFed += gap;
    }
    const double due = until - soundFed;
    if (due > 0.0)
    {
        const auto frames = static_cast<std::size_t>(due * platform::kMovieSampleRate);
        const std::size_t start = samples.size();
        samples.resize(start + frames * platform::kMovieChannels);
        const std::size_t got = decoder->TakeSound(samples.data() + start, frames);
        // The decoder may have fewer frames than asked for. Only those received are kept and
        // counted, so the shortfall is due again on the next pass.
        samples.resize(start + got * platform::kMovieChannels);
        soundFed += static_cast<double>(got) / platform::kMovieSampleRate;
    }
    // Without a channel the samples are dropped, but soundFed has still moved on, and Advance uses
    // it to time the end.
    if (sound != nullptr && !samples.empty())
    {
        sound->Append(samples.data(), samples.size());
    }
}

bool kxIntroMoviePlayer::Advance(double elapsed)
{
    if (decoder == nullptr)
    {
        return false;
    }
    FeedSound(elapsed);
    // Picture time runs behind the clock when a channel plays: at 2.0 s elapsed, pictures up to
    // 1.7 s are due.
    const double now = elapsed - (channel != nullptr ? kSoundDelay : 0.0);
    // Catches up within one pass: with now at 1.7, a picture for 1.55 is skipped as too late, one
    // for 1.65 is drawn, and one for 1.75 stays pending. Asking the decoder again while one is
    // pending would lose it.
    while (!picturesDone)
    {
        if (!pending)
        {
            pending = decoder->NextFrame(pendingTime);
            picturesDone = !pending;
            if (picturesDone)
            {
                break;
            }
        }
        // The first picture shows at once; the others when they are due.
        if (framesShown > 0 && pendingTime > now)
        {
            break;
        }
        if (framesShown == 0 || now - pendingTime < kLatePicture)
        {
            DrawPicture();
        }
        // Skipped pictures count too, so the number in the log is of pictures passed, not of those
        // drawn.
        ++framesShown;
        pending = false;
    }
    // Over once the pictures are shown and the last sound handed over has been heard: as the output says,
    // which on a busy machine may be later than the clock says.
    const bool heard = channel != nullptr ? channel->GetHeardTime() >= soundFed || now >= soundFed + kSoundGrace
                                          : now >= soundFed;
    // With 10 s of sound and a stalled output, the movie ends at 12.3 s elapsed: now must reach 10
    // plus the grace of 2, and it runs 0.3 behind.
    return !(picturesDone && decoder->Finished() && heard);
}

void kxIntroMoviePlayer::StartSound()
{
    if (decoder != nullptr && channel == nullptr && audio != nullptr && decoder->HasAudio())
    {
        kxSoundRequest request;
        request.name = name;
        request.streamed = true;
        auto data = std::make_unique<Sound>();
        // Taken before ownership moves into the request; it is cleared again below if no channel
        // comes of it.
        sound = data.get();
        request.data = std::move(data);
        channel = audio->CreateChannel(request);
        if (channel == nullptr)
        {
            sound = nullptr;
        }
        else
        {
            gEngine->volume.AddChild(channel);
            // The queue is still empty here; the first Advance fills it.
            channel->Play(true);
        }
    }
}

// Plays once per Open, because playing is false on return.
void kxIntroMoviePlayer::Play(kxWindow* window)
{
    if (decoder == nullptr || !playing)
    {
        return;
    }
    StartSound();
    LogNotice(gLog, "kxIntroMoviePlayer: Playing %s", name.c_str());
    // The listener lives on this stack frame, so each way out after AddHandler must pass
    // RemoveHandler; the loop therefore breaks rather than returns.
    kxIntroKeyListener listener(this);
    kxWindow::AddHandler(&listener);
    kxTimer timer;
    timer.Reset();
    double elapsed = 0.0;
    while (playing)
    {
        if (window != nullptr)
        {
            window->PumpMessages();
        }
        // A key handled during the pump ends the movie here, before another picture is drawn.
        if (!playing)
        {
            break;
        }
        elapsed += timer.GetElapsed();
        if (!Advance(elapsed))
        {
            break;
        }
        SleepSeconds(0.002f);
    }
    // Read before the flag is cleared: still true if Advance ended the loop, false if a key did.
    const bool ended = playing;
    kxWindow::RemoveHandler(&listener);
    playing = false;
    if (channel != nullptr)
    {
        channel->Stop();
    }
    LogNotice(gLog, "kxIntroMoviePlayer: %s %hs after %d pictures", name.c_str(), ended ? "ended" : "stopped",
              framesShown);
}
