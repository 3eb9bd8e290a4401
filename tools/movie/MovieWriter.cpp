/*
 * Encodes a movie wholly in memory as an AVI file, with MPEG-4 pictures drawn by a callback, a
 * 16-bit PCM sine tone, or both. WriteMovie checks the settings, opens the wanted streams, writes
 * the header, then alternates one picture with the sound that lasts as long, and at the end drains
 * the encoders and writes the trailer. Encoder owns the FFmpeg objects, and its null video or
 * audio pointer is what tells the main loop that a stream is absent. Finished packets pass through
 * the muxer and its I/O buffer into MemoryOutput, whose bytes become the result. A failure returns
 * an empty vector.
 */
#include "tools/movie/MovieWriter.h"

#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace
{

// The muxer writes through this and seeks back to finish the header.
struct MemoryOutput
{
    std::vector<std::uint8_t> bytes;
    // Where the next write lands; it may lie before the end of bytes while the muxer patches
    // earlier fields.
    std::int64_t position = 0;

    static int Write(void* opaque, std::uint8_t* data, int size)
    {
        auto* out = static_cast<MemoryOutput*>(opaque);
        // Grows only when the write passes the end, so patching keeps what follows: with 100 bytes
        // held, 8 bytes written at position 4 end at 12 and the size stays 100.
        const auto end = static_cast<std::size_t>(out->position) + static_cast<std::size_t>(size);
        if (end > out->bytes.size())
        {
            out->bytes.resize(end);
        }
        std::memcpy(out->bytes.data() + out->position, data, static_cast<std::size_t>(size));
        out->position += size;
        return size;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* out = static_cast<MemoryOutput*>(opaque);
        // A size query, not a move: it answers with the length and leaves the position alone.
        if (whence & AVSEEK_SIZE)
        {
            return static_cast<std::int64_t>(out->bytes.size());
        }
        // The offset counts from the start unless whence says otherwise; AVSEEK_FORCE is only a
        // hint and is masked off before comparing. A target past the end is accepted, and the next
        // Write fills the gap with zeros.
        std::int64_t target = offset;
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        {
            target += out->position;
        }
        else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        {
            target += static_cast<std::int64_t>(out->bytes.size());
        }
        if (target < 0)
        {
            return AVERROR(EINVAL);
        }
        out->position = target;
        return target;
    }
};

// Owns all the FFmpeg state of one movie. The pointers start null, so the destructor also copes
// with a setup that stopped halfway.
struct Encoder
{
    ~Encoder()
    {
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr)
        {
            // Freeing the format context does not free a caller-supplied pb, so io is released
            // separately below.
            avformat_free_context(format);
        }
        if (io != nullptr)
        {
            // The buffer is taken from io because FFmpeg may have replaced the one first
            // allocated.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Sends a frame (null: the end) and writes every packet the encoder gives back.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0)
        {
            return false;
        }
        for (;;)
        {
            // Draining until EAGAIN leaves the encoder ready for the next frame; EOF is the normal
            // end after a null frame.
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            {
                return true;
            }
            if (got < 0)
            {
                return false;
            }
            // The encoder counts in its own time base, but writing the header may have changed the
            // stream's, so timestamps are converted here.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's reference and leaves it blank, which lets one
            // packet serve both streams.
            if (av_interleaved_write_frame(format, packet) < 0)
            {
                return false;
            }
        }
    }

    // The I/O context holds this member's address, so the Encoder must stay where it is while io
    // is in use.
    MemoryOutput output;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
};

bool OpenVideo(Encoder& e, const MovieWriterSettings& s, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    e.video = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (e.video == nullptr)
    {
        error = "no MPEG-4 encoder";
        return false;
    }
    e.video->width = s.width;
    e.video->height = s.height;
    // One tick is one picture, so a frame's pts is simply its index.
    e.video->time_base = AVRational{1, s.framesPerSecond};
    e.video->framerate = AVRational{s.framesPerSecond, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->gop_size = 12;
    // QSCALE selects a fixed quantiser, 4 here, given in lambda units through global_quality.
    // BITEXACT and the single thread keep the output repeatable.
    e.video->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    e.video->global_quality = FF_QP2LAMBDA * 4;
    e.video->thread_count = 1;
    if (avcodec_open2(e.video, codec, nullptr) < 0)
    {
        error = "the MPEG-4 encoder refuses the settings";
        return false;
    }
    e.videoStream = avformat_new_stream(e.format, nullptr);
    // Copied after the codec is opened, because opening can fill in parameters the container
    // needs.
    if (e.videoStream == nullptr || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0)
    {
        error = "no video stream";
        return false;
    }
    e.videoStream->time_base = e.video->time_base;
    e.picture = av_frame_alloc();
    if (e.picture == nullptr)
    {
        return false;
    }
    e.picture->format = AV_PIX_FMT_YUV420P;
    e.picture->width = s.width;
    e.picture->height = s.height;
    e.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr);
    // The buffer's size follows from the format, width and height set above, so it is allocated
    // last.
    return av_frame_get_buffer(e.picture, 0) >= 0 && e.scaler != nullptr;
}

bool OpenAudio(Encoder& e, const MovieWriterSettings& s, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    e.audio = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (e.audio == nullptr)
    {
        error = "no PCM encoder";
        return false;
    }
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    e.audio->sample_rate = s.sampleRate;
    av_channel_layout_default(&e.audio->ch_layout, s.channels);
    e.audio->time_base = AVRational{1, s.sampleRate};
    e.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(e.audio, codec, nullptr) < 0)
    {
        error = "the PCM encoder refuses the settings";
        return false;
    }
    e.audioStream = avformat_new_stream(e.format, nullptr);
    if (e.audioStream == nullptr || avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
    {
        error = "no audio stream";
        return false;
    }
    e.audioStream->time_base = e.audio->time_base;
    // Left without a buffer: PutTone allocates one to fit each piece.
    e.sound = av_frame_alloc();
    return e.sound != nullptr;
}

// Tone samples [first, first + count) into the sound frame.
bool PutTone(Encoder& e, const MovieWriterSettings& s, std::int64_t first, int count)
{
    // Drops the previous piece's buffer and resets the frame's fields, hence they are all set
    // again.
    av_frame_unref(e.sound);
    e.sound->format = AV_SAMPLE_FMT_S16;
    e.sound->sample_rate = s.sampleRate;
    e.sound->nb_samples = count;
    if (av_channel_layout_copy(&e.sound->ch_layout, &e.audio->ch_layout) < 0 || av_frame_get_buffer(e.sound, 0) < 0)
    {
        return false;
    }
    auto* samples = reinterpret_cast<std::int16_t*>(e.sound->data[0]);
    for (int i = 0; i < count; ++i)
    {
        // Time comes from the absolute sample index, so the wave runs on without a jump between
        // pieces.
        const double t = static_cast<double>(first + i) / s.sampleRate;
        const auto value = static_cast<std::int16_t>(std::lround(std::sin(2.0 * M_PI * s.toneHz * t) * 10000.0));
        for (int c = 0; c < s.channels; ++c)
        {
            // Channels are interleaved and carry the same value: in stereo, sample 3 fills slots 6
            // and 7.
            samples[i * s.channels + c] = value;
        }
    }
    e.sound->pts = first;
    return true;
}

} // namespace

std::vector<std::uint8_t> WriteMovie(const MovieWriterSettings& s, const MoviePainter& paint, std::string& error)
{
    // Both sides must be even because YUV420P halves the colour planes each way; the OR has its
    // low bit set if either is odd (640 by 481 fails). A toneHz of zero or less means no sound,
    // which is allowed only with pictures.
    if (s.width <= 0 || s.height <= 0 || ((s.width | s.height) & 1) != 0 || s.framesPerSecond <= 0 || s.frameCount <= 0 ||
        s.sampleRate <= 0 || s.channels <= 0 || s.channels > 2 || (!s.pictures && s.toneHz <= 0.0))
    {
        error = "bad settings";
        return {};
    }
    Encoder e;
    if (avformat_alloc_output_context2(&e.format, nullptr, "avi", nullptr) < 0 || e.format == nullptr)
    {
        error = "no AVI muxer";
        return {};
    }
    e.format->flags |= AVFMT_FLAG_BITEXACT;
    e.packet = av_packet_alloc();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(32768));
    e.io = buffer != nullptr ? avio_alloc_context(buffer, 32768, 1, &e.output, nullptr, &MemoryOutput::Write,
                                                  &MemoryOutput::Seek)
                             : nullptr;
    if (e.io == nullptr || e.packet == nullptr)
    {
        av_free(buffer);
        error = "out of memory";
        return {};
    }
    e.format->pb = e.io;
    // Streams must exist before the header is written. Video is added first, so it gets index 0
    // when both are present.
    if ((s.pictures && !OpenVideo(e, s, error)) || (s.toneHz > 0.0 && !OpenAudio(e, s, error)))
    {
        return {};
    }
    if (avformat_write_header(e.format, nullptr) < 0)
    {
        error = "the AVI header cannot be written";
        return {};
    }
    // One 32-bit BGRA value per pixel, rows without padding. The buffer is reused and not cleared
    // between pictures.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(s.width) * s.height);
    std::int64_t samplesWritten = 0;
    for (int frame = 0; frame < s.frameCount; ++frame)
    {
        if (e.video != nullptr)
        {
            paint(frame, pixels);
            // The encoder may still hold a reference to the last picture; this gives the frame its
            // own buffer before it is overwritten.
            if (av_frame_make_writable(e.picture) < 0)
            {
                return {};
            }
            const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(pixels.data())};
            const int strides[1] = {s.width * 4};
            sws_scale(e.scaler, planes, strides, 0, s.height, e.picture->data, e.picture->linesize);
            e.picture->pts = frame;
            if (!e.Encode(e.video, e.videoStream, e.picture))
            {
                error = "a picture cannot be encoded";
                return {};
            }
        }
        if (e.audio != nullptr)
        {
            // The sound up to the end of this picture, in pieces of at most 1024 samples.
            const std::int64_t until = static_cast<std::int64_t>(frame + 1) * s.sampleRate / s.framesPerSecond;
            // The target is reckoned from the start, so rounding does not build up: at 22050 Hz
            // and 12 pictures a second it is 1837, then 3675, giving 1837 and 1838 samples. The
            // first picture's share goes out as 1024 and 813.
            while (samplesWritten < until)
            {
                const int count = static_cast<int>(std::min<std::int64_t>(1024, until - samplesWritten));
                if (!PutTone(e, s, samplesWritten, count) || !e.Encode(e.audio, e.audioStream, e.sound))
                {
                    error = "the sound cannot be encoded";
                    return {};
                }
                samplesWritten += count;
            }
        }
    }
    // A null frame makes each encoder release what it still holds; those packets must be written
    // before the trailer, which completes the file.
    if ((e.video != nullptr && !e.Encode(e.video, e.videoStream, nullptr)) ||
        (e.audio != nullptr && !e.Encode(e.audio, e.audioStream, nullptr)) || av_write_trailer(e.format) < 0)
    {
        error = "the movie cannot be finished";
        return {};
    }
    // Pushes bytes still in the I/O buffer into output before its vector is moved out.
    avio_flush(e.io);
    return std::move(e.output.bytes);
}
