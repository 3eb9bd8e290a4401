/*
 * Turns interleaved 16-bit samples into complete WAV and Ogg Vorbis files, and computes a sweep to
 * feed them. The Write functions put a file on a given stream and report whether it took
 * everything; the Make functions run them on a memory stream and return its bytes. WAV is a header
 * followed by the data as it stands, while Ogg passes blocks of frames through the encoder's
 * analysis, packet and page stages, each drained before more input goes in.
 */
#include "tools/audio/SoundWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Stream.h"

kxWaveFormat PcmFormat(std::int16_t channels, std::int32_t samplesPerSecond, std::int16_t bitsPerSample)
{
    kxWaveFormat format;
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSecond = samplesPerSecond;
    // One frame holds a sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, and at
    // 22050 Hz 88200 bytes a second.
    format.blockAlign = static_cast<std::int16_t>(channels * bitsPerSample / 8);
    format.bytesPerSecond = samplesPerSecond * format.blockAlign;
    format.bitsPerSample = bitsPerSample;
    return format;
}

bool WriteWav(kxOutputStream& out, const kxWaveFormat& format, const void* data, std::int32_t bytes)
{
    // Counts the writes that succeed; a failure doesn't stop the later ones but keeps the sum
    // below 13.
    std::size_t ok = 0;
    ok += out.Write("RIFF", 4) == 4;
    // The RIFF size leaves out its own 8-byte tag and size: 44 - 8 = 36, plus the data.
    ok += out.WriteInt32(36 + bytes);
    ok += out.Write("WAVEfmt ", 8) == 8;
    ok += out.WriteInt32(16);
    ok += out.WriteInt16(format.formatTag);
    ok += out.WriteInt16(format.channels);
    ok += out.WriteInt32(format.samplesPerSecond);
    ok += out.WriteInt32(format.bytesPerSecond);
    ok += out.WriteInt16(format.blockAlign);
    ok += out.WriteInt16(format.bitsPerSample);
    ok += out.Write("data", 4) == 4;
    ok += out.WriteInt32(bytes);
    // Without data the pointer is never read and the step counts as done.
    ok += bytes <= 0 || out.Write(data, static_cast<std::size_t>(bytes)) == static_cast<std::size_t>(bytes);
    return ok == 13;
}

std::vector<std::uint8_t> MakeWav(const kxWaveFormat& format, const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        StoreLE16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
    }
    kxMemoryOutputStream out;
    WriteWav(out, format, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return out.Bytes();
}

namespace
{
bool WritePage(kxOutputStream& out, const ogg_page& page)
{
    return out.Write(page.header, static_cast<std::size_t>(page.header_len)) ==
               static_cast<std::size_t>(page.header_len) &&
           out.Write(page.body, static_cast<std::size_t>(page.body_len)) == static_cast<std::size_t>(page.body_len);
}
} // namespace

bool WriteOgg(kxOutputStream& out, std::int32_t channels, std::int32_t samplesPerSecond,
              const std::vector<std::int16_t>& samples, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, samplesPerSecond, quality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    bool ok = true;
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing pushes the headers out even when they don't fill a page, because Vorbis requires
    // the audio to begin on a fresh one.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        ok = WritePage(out, page) && ok;
    }

    // Samples beyond the last whole frame are dropped: 5 stereo samples make 2 frames.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t step = 1024;
    bool ended = false;
    for (std::size_t start = 0; !ended; start += step)
    {
        // 2500 frames go in as 1024, 1024 and 452; the next round has n = 0, which tells the
        // encoder that the input has ended.
        const std::size_t n = start < frames ? std::min(step, frames - start) : 0;
        if (n == 0)
        {
            vorbis_analysis_wrote(&dsp, 0);
        }
        else
        {
            float** input = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
            {
                for (std::int32_t c = 0; c < channels; ++c)
                {
                    input[c][i] = samples[(start + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] /
                                  32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        }
        // One submission may complete no block or several, so everything ready is taken before the
        // next.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    ok = WritePage(out, page) && ok;
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        if (n == 0)
        {
            // Whatever pageout still holds back is forced out, and the loop ends here even if no
            // end-of-stream page was seen.
            while (ogg_stream_flush(&stream, &page) != 0)
            {
                ok = WritePage(out, page) && ok;
            }
            ended = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}

std::vector<std::uint8_t> MakeOgg(std::int32_t channels, std::int32_t samplesPerSecond,
                                  const std::vector<std::int16_t>& samples, float quality)
{
    kxMemoryOutputStream out;
    WriteOgg(out, channels, samplesPerSecond, samples, quality);
    return out.Bytes();
}

std::vector<std::int16_t> SweepSamples(double fromHz, double toHz, std::int32_t milliseconds,
                                       std::int32_t samplesPerSecond)
{
    const std::int64_t frames = static_cast<std::int64_t>(samplesPerSecond) * milliseconds / 1000;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    double phase = 0.0;
    for (std::int64_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(frames);
        // The phase is summed step by step so that the wave stays continuous while its frequency
        // changes.
        phase += 2.0 * 3.14159265358979 * (fromHz + (toHz - fromHz) * t) / samplesPerSecond;
        // The fade is squared: halfway it is 0.25, so the peak drops from 12000 to 3000, well
        // within 16 bits.
        const double fade = (1.0 - t) * (1.0 - t);
        const auto value = static_cast<std::int16_t>(std::lround(std::sin(phase) * fade * 12000.0));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}
