#pragma once
// Plays one intro movie over the engine window, blocking until it ends or Escape or Enter is pressed. The
// movie is read through the file system (loose or packed), its pictures are drawn through the engine's
// video device scaled to the window with their aspect kept, and its sound plays on a streamed channel of
// the engine's audio device, the pictures held back by the time the sound takes to be heard. Runs before
// the engine's frame loop starts: the player pumps the window itself.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/window/Window.h"

class kxAudio;
class kxAudioChannel;
class kxIntroMoviePlayer;
class kxSpriteRenderer;
class kxTexture;
class kxVideo;
namespace platform
{
class MovieDecoder;
}

// Takes key-down messages of the engine window while a movie plays: Escape or Enter ends it.
class kxIntroKeyListener final : public kxWindowHandler
{
public:
    explicit kxIntroKeyListener(kxIntroMoviePlayer* owner);
    std::int64_t Handle(kxWindow* window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override;

    kxIntroMoviePlayer* player;
};

class kxIntroMoviePlayer
{
public:
    // What a streamed channel is given is heard about this much later: the pictures wait as long.
    static constexpr double kSoundDelay = 0.3;
    // The sound is handed to the channel this far ahead of the clock: as long as the play loop may be held
    // up on a busy machine without the channel running out of sound.
    static constexpr double kSoundLead = 1.0;
    // The movie ends once the output has taken the last of its sound, or this long after the sound should
    // have been heard if the output stalls.
    static constexpr double kSoundGrace = 2.0;

    kxIntroMoviePlayer();
    ~kxIntroMoviePlayer();
    kxIntroMoviePlayer(const kxIntroMoviePlayer&) = delete;
    kxIntroMoviePlayer& operator=(const kxIntroMoviePlayer&) = delete;

    // False, with a line in the log, for a missing file or one that is no playable movie.
    bool Open(const std::u16string& fileName);
    // Returns when the movie is over or a key ended it.
    void Play(kxWindow* window);
    void Close();

    // Makes the channel the movie's sound plays on (none without sound or an audio device) and starts it.
    void StartSound();
    // One pass of the play loop at `elapsed` seconds since the start: hands the sound due to the channel
    // and shows the picture due; false once the movie is over.
    bool Advance(double elapsed);
    // Decodes, converts and draws the next picture at once; false at the end of the pictures.
    bool ShowNextFrame();

    bool playing = false;
    // The engine's devices unless a test sets others before Open.
    kxVideo* video = nullptr;
    kxAudio* audio = nullptr;
    std::u16string name;
    std::int32_t framesShown = 0;

private:
    class Sound;

    // Converts the decoded picture into the texture and draws it over the whole window.
    void DrawPicture();
    void FeedSound(double elapsed);

    std::unique_ptr<platform::MovieDecoder> decoder;
    // Filled in turn: the picture being written is never the one the last frame still draws from.
    kxTexture* pictures[2] = {nullptr, nullptr};
    int nextPicture = 0;
    // For a video other than the engine's (benchmarks, tests); kept from one movie to the next.
    std::unique_ptr<kxSpriteRenderer> ownOverlay;
    kxSpriteRenderer* overlay = nullptr;
    kxAudioChannel* channel = nullptr;
    // Owned by the channel.
    Sound* sound = nullptr;
    // Movie time of the next sample handed to the channel.
    double soundFed = 0.0;
    double pendingTime = 0.0;
    bool pending = false;
    bool picturesDone = false;
};
