#pragma once
// Movie files in place of DirectShow's filter graph: FFmpeg demuxes a movie read through the caller's own
// byte source (never a path: loose and packed files come through the same callbacks), decodes its first
// video and first audio stream, converts pictures to 32-bit BGRA at a size the caller chooses and sound to
// 16-bit stereo PCM at 44100 Hz, the sound device's format. FFmpeg's headers stay inside this library.
//
// Outside bytes: sizes, rates and counts are checked before anything is allocated for them, other
// containers than the movie formats below are refused, and the demuxer may open no second file. Main
// thread only; one decoder per movie.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

// Where a movie's bytes come from.
class MovieSource
{
public:
    virtual ~MovieSource() = default;
    // Up to `count` bytes at the position; the number read, 0 at the end.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // To an absolute position; false when the source cannot go there.
    virtual bool Seek(std::int64_t position) = 0;
    // -1 when unknown.
    virtual std::int64_t Size() = 0;
};

// A source over bytes in memory (tests, fuzzing).
class MemoryMovieSource final : public MovieSource
{
public:
    explicit MemoryMovieSource(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    bool Seek(std::int64_t position) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// The sound format every movie is converted to.
constexpr int kMovieSampleRate = 44100;
constexpr int kMovieChannels = 2;

// Pictures larger than this on either side are refused.
constexpr int kMaxMovieSide = 4096;

class MovieDecoder
{
public:
    // Null, with `error` saying why, when the bytes are no movie with a picture or sound this can play.
    static std::unique_ptr<MovieDecoder> Open(std::unique_ptr<MovieSource> source, std::string& error);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    bool HasVideo() const;
    bool HasAudio() const;
    // The picture's size; 0 without video.
    int Width() const;
    int Height() const;

    // Decodes up to the next picture, decoding the sound met on the way; false at the end of the pictures
    // (or of a damaged file). `seconds` is its time from the movie's start.
    bool NextFrame(double& seconds);
    // The last decoded picture as BGRA rows of `width` by `height` (scaled when they differ from the
    // movie's), `pitch` bytes apart; false without a picture.
    bool ConvertFrame(void* bits, int pitch, int width, int height);
    // Demuxes until the sound holds at least `seconds` from the movie's start, or the file ends; the
    // pictures met on the way wait for NextFrame.
    void DecodeSoundUntil(double seconds);
    // Interleaved stereo samples decoded and not yet taken, and the time of the first of them.
    std::size_t SoundFrames() const;
    double SoundTime() const;
    // Moves up to `frames` stereo frames into `samples`; returns how many.
    std::size_t TakeSound(std::int16_t* samples, std::size_t frames);
    // True once the file is read to its end and every decoder is drained.
    bool Finished() const;

private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> decoderState);

    std::unique_ptr<State> state;
};

} // namespace platform
