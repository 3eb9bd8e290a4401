// Movies written by the test tools and read back through a byte source: pictures at their times and in
// their colours (also scaled), the sound resampled to the device's format with its tone, and damaged or
// foreign bytes refused or ended cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"
#include "tools/movie/MovieWriter.h"

namespace
{

// Frame n is a solid colour with red n * 20.
std::uint32_t FrameColour(int frame)
{
    return 0xFF000000u | static_cast<std::uint32_t>(frame * 20) << 16 | 0x0080C0u;
}

std::vector<std::uint8_t> Movie(MovieWriterSettings settings)
{
    std::string error;
    std::vector<std::uint8_t> bytes = WriteMovie(
        settings, [](int frame, std::vector<std::uint32_t>& pixels) { std::fill(pixels.begin(), pixels.end(), FrameColour(frame)); },
        error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

std::unique_ptr<platform::MovieDecoder> Open(std::vector<std::uint8_t> bytes, std::string& error)
{
    return platform::MovieDecoder::Open(std::make_unique<platform::MemoryMovieSource>(std::move(bytes)), error);
}

MovieWriterSettings Small(int frames, double toneHz, int sampleRate = 44100, int channels = 2)
{
    MovieWriterSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.frameCount = frames;
    settings.toneHz = toneHz;
    settings.sampleRate = sampleRate;
    settings.channels = channels;
    return settings;
}

// Channel 0 of every sound frame left in the decoder.
std::vector<std::int16_t> TakeLeft(platform::MovieDecoder& decoder)
{
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> buffer(2 * 1024);
    while (std::size_t got = decoder.TakeSound(buffer.data(), 1024))
    {
        for (std::size_t i = 0; i < got; ++i)
        {
            left.push_back(buffer[2 * i]);
        }
    }
    return left;
}

TEST(MovieDecoder, PicturesComeAtTheirTimesInTheirColoursAndScaled)
{
    std::string error;
    auto decoder = Open(Movie(Small(10, 0.0)), error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_TRUE(decoder->HasVideo());
    EXPECT_FALSE(decoder->HasAudio());
    EXPECT_EQ(decoder->Width(), 64);
    EXPECT_EQ(decoder->Height(), 48);

    std::vector<std::uint32_t> pixels(64 * 48);
    std::vector<std::uint32_t> scaled(34 * 96);
    double seconds = -1.0;
    int frames = 0;
    while (decoder->NextFrame(seconds))
    {
        SCOPED_TRACE(frames);
        EXPECT_NEAR(seconds, frames * 0.04, 1e-6);
        ASSERT_TRUE(decoder->ConvertFrame(pixels.data(), 64 * 4, 64, 48));
        const std::uint32_t want = FrameColour(frames);
        for (std::uint32_t p : {pixels[0], pixels[64 * 24 + 32], pixels.back()})
        {
            for (int shift = 0; shift < 24; shift += 8)
            {
                EXPECT_NEAR(static_cast<int>((p >> shift) & 255), static_cast<int>((want >> shift) & 255), 6);
            }
            EXPECT_EQ(p >> 24, 255u);
        }
        // Half as wide, twice as high, rows padded by two pixels.
        ASSERT_TRUE(decoder->ConvertFrame(scaled.data(), 34 * 4, 32, 96));
        EXPECT_NEAR(static_cast<int>((scaled[34 * 95 + 31] >> 16) & 255), static_cast<int>((want >> 16) & 255), 6);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_TRUE(decoder->Finished());
    EXPECT_FALSE(decoder->NextFrame(seconds));
    EXPECT_FALSE(decoder->ConvertFrame(pixels.data(), 64 * 4, 64, 48)) << "no picture after the end";
}

// Sound at other rates and channel counts comes out as 44100 Hz stereo with its tone and its length.
// The scaler writes vectors past its rows' ends; the caller's rows (a locked texture) end exactly.
TEST(MovieDecoder, ConversionWritesNothingBeyondThePicture)
{
    MovieWriterSettings settings = Small(1, 0.0);
    settings.width = 24;
    settings.height = 16;
    std::string error;
    auto decoder = Open(Movie(settings), error);
    ASSERT_NE(decoder, nullptr) << error;
    double seconds = 0.0;
    ASSERT_TRUE(decoder->NextFrame(seconds));
    for (const auto& size : {std::pair{24, 16}, std::pair{32, 24}, std::pair{7, 5}})
    {
        const auto [w, h] = size;
        constexpr std::uint32_t kGuard = 0xDEADBEEFu;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h) + 64, kGuard);
        ASSERT_TRUE(decoder->ConvertFrame(pixels.data(), w * 4, w, h));
        EXPECT_NE(pixels[static_cast<std::size_t>(w * h) - 1], kGuard);
        for (std::size_t i = static_cast<std::size_t>(w * h); i < pixels.size(); ++i)
        {
            ASSERT_EQ(pixels[i], kGuard) << w << "x" << h << " wrote past its end at " << i;
        }
    }
}

TEST(MovieDecoder, SoundIsResampledToTheDeviceFormat)
{
    struct Case
    {
        int rate;
        int channels;
        bool pictures;
    };
    for (const Case c : {Case{44100, 2, true}, Case{22050, 1, true}, Case{48000, 2, false}})
    {
        SCOPED_TRACE(c.rate);
        MovieWriterSettings settings = Small(25, 441.0, c.rate, c.channels);
        settings.pictures = c.pictures;
        std::string error;
        auto decoder = Open(Movie(settings), error);
        ASSERT_NE(decoder, nullptr) << error;
        EXPECT_TRUE(decoder->HasAudio());
        EXPECT_EQ(decoder->HasVideo(), c.pictures);
        double seconds = 0.0;
        while (decoder->NextFrame(seconds))
        {
        }
        decoder->DecodeSoundUntil(10.0);
        EXPECT_NEAR(decoder->SoundTime(), 0.0, 1e-9);
        const std::vector<std::int16_t> left = TakeLeft(*decoder);
        // One second of sound.
        EXPECT_NEAR(static_cast<double>(left.size()), 44100.0, 200.0);
        int crossings = 0;
        for (std::size_t i = 1; i < left.size(); ++i)
        {
            crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
        }
        EXPECT_NEAR(crossings, 2 * 441, 6);
        EXPECT_NEAR(decoder->SoundTime(), static_cast<double>(left.size()) / 44100.0, 1e-6);
        EXPECT_TRUE(decoder->Finished());
    }
}

TEST(MovieDecoder, SoundIsReadAheadOfThePictures)
{
    std::string error;
    auto decoder = Open(Movie(Small(25, 441.0)), error);
    ASSERT_NE(decoder, nullptr) << error;
    decoder->DecodeSoundUntil(0.5);
    EXPECT_GE(static_cast<double>(decoder->SoundFrames()) / 44100.0, 0.5);
    EXPECT_LT(static_cast<double>(decoder->SoundFrames()) / 44100.0, 0.7);
    // The pictures read on the way still come, all of them, from the first.
    double seconds = -1.0;
    int frames = 0;
    while (decoder->NextFrame(seconds))
    {
        EXPECT_NEAR(seconds, frames * 0.04, 1e-6);
        ++frames;
    }
    EXPECT_EQ(frames, 25);
}

TEST(MovieDecoder, BytesThatAreNoPlayableMovieAreRefused)
{
    const std::vector<std::uint8_t> good = Movie(Small(5, 441.0));
    MovieWriterSettings wide = Small(1, 0.0);
    wide.width = platform::kMaxMovieSide + 2;
    wide.height = 16;
    // A WAV file: a container the player does not take.
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                     0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"text", std::vector<std::uint8_t>(4000, 'x')},
        {"a header alone", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)},
        {"a wave file", wav},
        {"pictures too wide", Movie(wide)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(Open(c.bytes, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(MovieDecoder, ACutMovieEndsCleanly)
{
    const std::vector<std::uint8_t> good = Movie(Small(10, 441.0));
    for (const std::size_t keep : {good.size() / 3, good.size() * 2 / 3, good.size() - 1})
    {
        SCOPED_TRACE(keep);
        std::string error;
        auto decoder = Open(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep)), error);
        if (decoder == nullptr)
        {
            continue;
        }
        double seconds = 0.0;
        int frames = 0;
        while (decoder->NextFrame(seconds) && frames < 100)
        {
            ++frames;
        }
        EXPECT_LE(frames, 10);
        TakeLeft(*decoder);
        EXPECT_TRUE(decoder->Finished());
    }
}

} // namespace
