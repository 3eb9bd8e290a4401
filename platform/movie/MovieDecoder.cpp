/*
 * Turns a container file read through a MovieSource into timed BGRA pictures and interleaved
 * 16-bit sound, using FFmpeg. Open wires the source into the demuxer and opens at most one video
 * and one audio decoder; at least one must succeed. NextFrame and DecodeSoundUntil both pull from
 * the same demuxer through ReadPacket, which decodes sound at once but queues video packets until
 * NextFrame wants them. ConvertFrame scales the picture NextFrame last received, so it has to
 * follow a successful NextFrame. TakeSound hands out buffered samples and advances the sound clock
 * by the amount taken. The state is shared without locks, so calls on one decoder must not
 * overlap.
 */
#include "platform/movie/MovieDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform
{

namespace
{

constexpr int kIoBufferSize = 32768;
// Containers a movie may come in; anything else is refused before a demuxer looks at it further.
constexpr const char* kMovieFormats = "avi,mov,matroska,mpeg,mpegts,ogg";
// Pictures waiting while sound is read ahead of them; a file interleaved worse than this gets its sound
// read no further ahead.
constexpr std::size_t kMaxWaitingPackets = 512;
// Sound decoded and not taken is kept for at most this long; older samples are dropped.
constexpr std::size_t kMaxSoundFrames = static_cast<std::size_t>(kMovieSampleRate) * 30;
// Also the cap on the samples in one decoded frame, which bounds the size of the conversion
// buffer.
constexpr int kMaxSampleRate = 384000;
// Below this a damaged header's rate would have one frame's samples resampled into gigabytes.
constexpr int kMinSampleRate = 4000;
// In seconds. It limits the jump between two pictures and also how late the first sound may start.
constexpr double kMaxPictureGap = 1.0;
constexpr int kMaxSourceChannels = 16;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The demuxer may open no file beside the movie (playlists, concatenations, references).
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

std::int64_t MemoryMovieSource::Read(void* buffer, std::int64_t count)
{
    // Position never passes the end of the bytes, so the subtraction below cannot wrap. At the end
    // the result is 0, which ReadBytes turns into end of file.
    if (count <= 0 || position >= bytes.size())
    {
        return 0;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return static_cast<std::int64_t>(n);
}

bool MemoryMovieSource::Seek(std::int64_t target)
{
    // Seeking exactly to the end is allowed, and the next Read then gives 0. A refused seek leaves
    // the position as it was.
    if (target < 0 || static_cast<std::size_t>(target) > bytes.size())
    {
        return false;
    }
    position = static_cast<std::size_t>(target);
    return true;
}

// Everything the decoder owns, kept on the heap at a fixed address because the I/O context holds a
// raw pointer to it. The destructor copes with a half-built state, so Open can return early at any
// step.
struct MovieDecoder::State
{
    ~State()
    {
        for (AVPacket*& p : waitingPackets)
        {
            av_packet_free(&p);
        }
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        sws_freeContext(scaler);
        av_freep(&scaled);
        swr_free(&resampler);
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        // The demuxer is closed before the I/O context it reads through. The source is a member,
        // so it outlives this whole body and stays readable meanwhile.
        avformat_close_input(&format);
        if (io != nullptr)
        {
            // libavformat may have replaced the buffer given to it in Open, so the one to free is
            // whatever the context holds now.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int ReadBytes(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* state = static_cast<State*>(opaque);
        const std::int64_t got = size > 0 ? state->source->Read(buffer, size) : 0;
        // FFmpeg expects an error code rather than 0 when nothing more comes, so an empty read and
        // a failed one both end the stream.
        if (got <= 0)
        {
            return AVERROR_EOF;
        }
        const int n = static_cast<int>(std::min<std::int64_t>(got, size));
        state->position += n;
        return n;
    }

    // Resolves the request to an absolute offset before asking the source. A negative Size means
    // the length is unknown: then seeks from the end are refused and the upper bound is not
    // checked.
    static std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence)
    {
        auto* state = static_cast<State*>(opaque);
        const std::int64_t size = state->source->Size();
        // This is a query for the length, not a move; the position stays untouched.
        if (whence & AVSEEK_SIZE)
        {
            return size >= 0 ? size : AVERROR(ENOSYS);
        }
        std::int64_t target = 0;
        // The force flag may be combined with the origin, so it is masked off before the
        // comparison.
        switch (whence & ~AVSEEK_FORCE)
        {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = state->position + offset;
            break;
        case SEEK_END:
            if (size < 0)
            {
                return AVERROR(ENOSYS);
            }
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || (size >= 0 && target > size) || !state->source->Seek(target))
        {
            return AVERROR(EIO);
        }
        // Changed after the source has moved, so a failed seek keeps this in step with the source
        // for later relative seeks.
        state->position = target;
        return target;
    }

    // Seconds from the movie's start of a timestamp in a stream's time base.
    double Seconds(std::int64_t timestamp, const AVStream* stream) const
    {
        // With a time base of 1/90000 and an origin of 0.5, timestamp 90000 gives 1.0 - 0.5 = 0.5
        // seconds.
        const double seconds = static_cast<double>(timestamp) * av_q2d(stream->time_base) - origin;
        // A damaged timestamp must not make the player wait for ever or divide by it.
        return std::clamp(seconds, 0.0, 86400.0);
    }

    // Handles one packet of whatever stream comes next. True means the demuxer may have more, not
    // that a picture or sound was gained.
    bool ReadPacket();
    void DecodeSound(const AVPacket* data);
    void AppendSound(AVFrame* frame);
    void DrainResampler();
    bool OpenResampler(const AVFrame* frame);
    // Counts frames, one sample per channel, that are waiting to be taken; soundHead and the
    // vector's size count single samples.
    std::size_t SoundFrames() const { return (sound.size() - soundHead) / kMovieChannels; }

    std::unique_ptr<MovieSource> source;
    std::int64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // The movie's start, in seconds of its own clock.
    double origin = 0.0;
    // Set once on the first failed read, whether end of file or error, and not cleared again.
    bool demuxEnded = false;

    int videoIndex = -1;
    AVCodecContext* videoCodec = nullptr;
    AVFrame* picture = nullptr;
    // Whether `picture` holds a decoded frame that ConvertFrame may use.
    bool havePicture = false;
    // The video decoder has been told that no more packets come; it may still give pictures it
    // held back.
    bool videoFlushed = false;
    bool videoDone = false;
    double lastPictureTime = 0.0;
    double frameDuration = 1.0 / 25.0;
    // Owned video packets in file order, read while looking for sound and not yet sent to the
    // decoder.
    std::deque<AVPacket*> waitingPackets;
    SwsContext* scaler = nullptr;
    std::uint8_t* scaled = nullptr;
    std::size_t scaledBytes = 0;

    int audioIndex = -1;
    AVCodecContext* audioCodec = nullptr;
    AVFrame* soundFrame = nullptr;
    SwrContext* resampler = nullptr;
    // What the resampler was made for.
    int resamplerRate = 0;
    int resamplerFormat = -1;
    AVChannelLayout resamplerLayout{};
    bool soundStarted = false;
    // Interleaved stereo samples from soundHead on; soundTime is the time of the first.
    std::vector<std::int16_t> sound;
    // An index in samples. Taken samples stay in front of it until compaction, which saves moving
    // the vector's contents on each call.
    std::size_t soundHead = 0;
    double soundTime = 0.0;
    // Scratch space for one conversion, kept between calls to reuse its memory.
    std::vector<std::int16_t> converted;
};

bool MovieDecoder::State::ReadPacket()
{
    if (demuxEnded)
    {
        return false;
    }
    if (av_read_frame(format, packet) < 0)
    {
        demuxEnded = true;
        // Runs once, since demuxEnded is already set. The decoder gives up its held frames first,
        // then the resampler its tail; the other way round, the last frames would leave a new tail
        // behind.
        if (audioCodec != nullptr)
        {
            DecodeSound(nullptr);
            DrainResampler();
        }
        return false;
    }
    if (packet->stream_index == videoIndex && videoCodec != nullptr)
    {
        // Ownership of the data moves into a packet of its own, because `packet` is reused by the
        // next read. If the allocation fails, the null entry is removed, so the queue holds no
        // null pointers.
        waitingPackets.push_back(av_packet_alloc());
        if (waitingPackets.back() != nullptr)
        {
            av_packet_move_ref(waitingPackets.back(), packet);
        }
        else
        {
            waitingPackets.pop_back();
        }
    }
    else if (packet->stream_index == audioIndex && audioCodec != nullptr)
    {
        DecodeSound(packet);
    }
    // Needed for sound and for streams that are not decoded; after a move the packet is already
    // blank and this does nothing.
    av_packet_unref(packet);
    return true;
}

// Null data flushes the decoder. Each call receives until nothing is left, so output still pending
// cannot make the decoder refuse the next packet.
void MovieDecoder::State::DecodeSound(const AVPacket* data)
{
    // A damaged packet is skipped; the decoder goes on with the next.
    if (avcodec_send_packet(audioCodec, data) < 0 && data != nullptr)
    {
        return;
    }
    while (avcodec_receive_frame(audioCodec, soundFrame) == 0)
    {
        AppendSound(soundFrame);
        av_frame_unref(soundFrame);
    }
}

// Makes sure the resampler fits this frame, keeping the present one while rate, sample format and
// channel layout are unchanged. On false the frame must not be converted.
bool MovieDecoder::State::OpenResampler(const AVFrame* frame)
{
    const int channels = frame->ch_layout.nb_channels;
    if (frame->sample_rate < kMinSampleRate || frame->sample_rate > kMaxSampleRate || channels <= 0 ||
        channels > kMaxSourceChannels || frame->format < 0)
    {
        return false;
    }
    if (resampler != nullptr && resamplerRate == frame->sample_rate && resamplerFormat == frame->format &&
        av_channel_layout_compare(&resamplerLayout, &frame->ch_layout) == 0)
    {
        return true;
    }
    // The old resampler's tail belongs before the new frame's samples, so it is appended before
    // the resampler is freed.
    DrainResampler();
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    AVChannelLayout in{};
    // A bare channel count has no speaker positions to mix from, so the usual layout for that
    // count is assumed.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    {
        av_channel_layout_default(&in, channels);
    }
    else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
    {
        return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, kMovieChannels);
    const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, kMovieSampleRate, &in,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                         nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || resampler == nullptr || swr_init(resampler) < 0)
    {
        swr_free(&resampler);
        return false;
    }
    resamplerRate = frame->sample_rate;
    resamplerFormat = frame->format;
    // The frame's own layout is remembered, not the assumed one, so that the next frame of an
    // unspecified layout compares equal. Without this record the resampler could not be matched
    // later, hence it is dropped on failure.
    if (av_channel_layout_copy(&resamplerLayout, &frame->ch_layout) < 0)
    {
        swr_free(&resampler);
        return false;
    }
    return true;
}

void MovieDecoder::State::AppendSound(AVFrame* frame)
{
    if (frame->nb_samples <= 0 || frame->nb_samples > kMaxSampleRate || !OpenResampler(frame))
    {
        return;
    }
    // The clock is set from a timestamp just once; afterwards soundTime advances by counting the
    // frames dropped or taken. A first frame at 0.4 seconds starts at 0.4, one at 3 hours starts
    // at 1.0.
    if (!soundStarted)
    {
        soundStarted = true;
        const std::int64_t when = frame->best_effort_timestamp;
        // A late start is kept as silence before the sound, but not a damaged one of hours.
        soundTime = when != AV_NOPTS_VALUE ? std::min(Seconds(when, format->streams[audioIndex]), kMaxPictureGap) : 0.0;
    }
    // An upper bound that includes samples the resampler still holds; `got` below is the real
    // count.
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room <= 0)
    {
        return;
    }
    converted.resize(static_cast<std::size_t>(room) * kMovieChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
    const int got = swr_convert(resampler, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0)
    {
        return;
    }
    sound.insert(sound.end(), converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(got) * kMovieChannels);
    const std::size_t frames = SoundFrames();
    if (frames > kMaxSoundFrames)
    {
        // Dropping moves the head and the clock together, so the time still belongs to the first
        // sample left. With 31 seconds buffered, one second is skipped and soundTime grows by 1.0.
        const std::size_t dropped = frames - kMaxSoundFrames;
        soundHead += dropped * kMovieChannels;
        soundTime += static_cast<double>(dropped) / kMovieSampleRate;
    }
    // Compacts once more than half of the vector is spent, so fewer samples are moved than are
    // discarded and the cost stays small per sample.
    if (soundHead > sound.size() / 2)
    {
        sound.erase(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(soundHead));
        soundHead = 0;
    }
}

// Appends what the resampler holds back for its filter by converting with no input. The sound
// clock needs no change, as samples are added at the end.
void MovieDecoder::State::DrainResampler()
{
    if (resampler == nullptr)
    {
        return;
    }
    const int room = swr_get_out_samples(resampler, 0);
    if (room <= 0)
    {
        return;
    }
    converted.resize(static_cast<std::size_t>(room) * kMovieChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
    const int got = swr_convert(resampler, &out, room, nullptr, 0);
    if (got > 0)
    {
        sound.insert(sound.end(), converted.begin(),
                     converted.begin() + static_cast<std::ptrdiff_t>(got) * kMovieChannels);
    }
}

MovieDecoder::MovieDecoder(std::unique_ptr<State> decoderState) : state(std::move(decoderState)) {}

// Defined here, where State is complete, as destroying the unique_ptr requires.
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(std::unique_ptr<MovieSource> source, std::string& error)
{
    // Damaged files are reported by the caller, through its own log.
    av_log_set_level(AV_LOG_QUIET);
    if (source == nullptr)
    {
        error = "no source";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->source = std::move(source);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer != nullptr)
    {
        // The zero makes the context read-only. The callbacks get the State's address, which stays
        // valid when the unique_ptr is moved into the decoder at the end.
        state->io = avio_alloc_context(buffer, kIoBufferSize, 0, state.get(), &State::ReadBytes, nullptr,
                                       &State::SeekBytes);
    }
    if (state->io == nullptr)
    {
        // The buffer has no other owner yet, because the State frees it through `io`, which is
        // null here. Freeing a null buffer does nothing.
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    // Must be set before opening, along with the flag that keeps libavformat from closing the I/O
    // context; the State frees it.
    format->pb = state->io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A heap copy, since the format context frees this string itself.
    format->format_whitelist = av_strdup(kMovieFormats);
    format->io_open = &RefuseNestedOpen;
    // On failure the context is freed and the pointer cleared.
    const int opened = avformat_open_input(&format, nullptr, nullptr, nullptr);
    if (opened < 0)
    {
        error = "not a movie (" + ErrorText(opened) + ")";
        return nullptr;
    }
    // Handed to the State after success only, so the destructor does not close a context that a
    // failed open has already freed.
    state->format = format;
    const int found = avformat_find_stream_info(format, nullptr);
    if (found < 0)
    {
        error = "no streams (" + ErrorText(found) + ")";
        return nullptr;
    }
    // Many files do not start at zero; subtracting this start puts both streams on one clock that
    // does.
    if (format->start_time != AV_NOPTS_VALUE)
    {
        state->origin = static_cast<double>(format->start_time) / AV_TIME_BASE;
    }

    const AVCodec* videoDecoder = nullptr;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoDecoder, 0);
    if (video >= 0 && videoDecoder != nullptr)
    {
        const AVCodecParameters* p = format->streams[video]->codecpar;
        // An unacceptable size refuses the whole movie, whereas a video decoder that fails to open
        // merely leaves the sound to play alone.
        if (p->width <= 0 || p->height <= 0 || p->width > kMaxMovieSide || p->height > kMaxMovieSide)
        {
            error = "picture size " + std::to_string(p->width) + "x" + std::to_string(p->height) + " refused";
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(videoDecoder);
        if (context != nullptr && avcodec_parameters_to_context(context, p) >= 0)
        {
            context->thread_count = 1;
            if (avcodec_open2(context, videoDecoder, nullptr) >= 0)
            {
                state->videoCodec = context;
                state->videoIndex = video;
                const AVRational rate = format->streams[video]->avg_frame_rate;
                // A rate of 30000/1001 gives about 0.0334 seconds. Missing rates and those outside
                // 1 to 240 keep the default of 1/25 second.
                if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0)
                {
                    state->frameDuration = 1.0 / av_q2d(rate);
                }
            }
        }
        // The context went to the State only if it opened; otherwise it is still owned here.
        if (state->videoCodec == nullptr)
        {
            avcodec_free_context(&context);
        }
    }

    const AVCodec* audioDecoder = nullptr;
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &audioDecoder, 0);
    if (audio >= 0 && audioDecoder != nullptr)
    {
        AVCodecContext* context = avcodec_alloc_context3(audioDecoder);
        if (context != nullptr && avcodec_parameters_to_context(context, format->streams[audio]->codecpar) >= 0)
        {
            context->thread_count = 1;
            if (avcodec_open2(context, audioDecoder, nullptr) >= 0)
            {
                state->audioCodec = context;
                state->audioIndex = audio;
            }
        }
        if (state->audioCodec == nullptr)
        {
            avcodec_free_context(&context);
        }
    }
    if (state->videoCodec == nullptr && state->audioCodec == nullptr)
    {
        error = "no picture or sound that can be decoded";
        return nullptr;
    }
    state->packet = av_packet_alloc();
    state->picture = av_frame_alloc();
    state->soundFrame = av_frame_alloc();
    if (state->packet == nullptr || state->picture == nullptr || state->soundFrame == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

bool MovieDecoder::HasVideo() const
{
    return state->videoCodec != nullptr;
}

bool MovieDecoder::HasAudio() const
{
    return state->audioCodec != nullptr;
}

int MovieDecoder::Width() const
{
    return state->videoCodec != nullptr ? state->videoCodec->width : 0;
}

int MovieDecoder::Height() const
{
    return state->videoCodec != nullptr ? state->videoCodec->height : 0;
}

// Asks the decoder for a picture first and feeds it a packet only when it wants more, so several
// pictures from one packet are all delivered. Queued packets go before newly read ones to keep
// file order. After false, every later call gives false too.
bool MovieDecoder::NextFrame(double& seconds)
{
    State& s = *state;
    if (s.videoCodec == nullptr || s.videoDone)
    {
        return false;
    }
    for (;;)
    {
        const int received = avcodec_receive_frame(s.videoCodec, s.picture);
        if (received == 0)
        {
            s.havePicture = true;
            const std::int64_t when = s.picture->best_effort_timestamp;
            seconds = when != AV_NOPTS_VALUE ? s.Seconds(when, s.format->streams[s.videoIndex])
                                             : s.lastPictureTime + s.frameDuration;
            // A damaged timestamp far ahead must not hold the movie up: no picture comes more than a
            // second after the one before it.
            if (seconds > s.lastPictureTime + kMaxPictureGap)
            {
                seconds = s.lastPictureTime + s.frameDuration;
            }
            s.lastPictureTime = seconds;
            return true;
        }
        // End of stream and real decoder errors both end the video for good.
        if (received != AVERROR(EAGAIN))
        {
            s.havePicture = false;
            s.videoDone = true;
            return false;
        }
        if (!s.waitingPackets.empty())
        {
            AVPacket* next = s.waitingPackets.front();
            s.waitingPackets.pop_front();
            // A damaged packet is skipped; the decoder goes on with the next.
            avcodec_send_packet(s.videoCodec, next);
            av_packet_free(&next);
        }
        else if (!s.ReadPacket())
        {
            // Reached when the file has ended and the queue is empty. The first time, the null
            // packet below flushes the decoder and the loop collects its held pictures; a second
            // time means nothing more will come.
            if (s.videoFlushed)
            {
                s.havePicture = false;
                s.videoDone = true;
                return false;
            }
            avcodec_send_packet(s.videoCodec, nullptr);
            s.videoFlushed = true;
        }
    }
}

bool MovieDecoder::ConvertFrame(void* bits, int pitch, int width, int height)
{
    State& s = *state;
    const AVFrame* p = s.picture;
    // The pitch must cover a full row of four-byte pixels, which also rules out negative pitches
    // for bottom-up bitmaps.
    if (!s.havePicture || bits == nullptr || width <= 0 || height <= 0 || width > kMaxMovieSide ||
        height > kMaxMovieSide || pitch < width * 4 || p->width <= 0 || p->height <= 0 ||
        p->width > kMaxMovieSide || p->height > kMaxMovieSide || p->format < 0)
    {
        return false;
    }
    // The scaler is reused while sizes and format stay the same and rebuilt otherwise, so a
    // picture size that changes within the stream still fills the requested size.
    s.scaler = sws_getCachedContext(s.scaler, p->width, p->height, static_cast<AVPixelFormat>(p->format), width,
                                    height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s.scaler == nullptr)
    {
        return false;
    }
    // The scaler's vector code may write past the end of a row and of the picture: it writes into rows of
    // its own, and only the picture is copied out.
    const int stride = (width * 4 + 63) & ~63;
    // Rows are rounded up to 64 bytes, with a spare row and 64 bytes behind them. For 100 by 50, a
    // row of 400 becomes 448, and the buffer 448 * 51 + 64 = 22912 bytes.
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height + 1) + 64;
    // The buffer grows when needed and is otherwise kept, so equal sizes allocate once.
    if (s.scaled == nullptr || s.scaledBytes < bytes)
    {
        av_freep(&s.scaled);
        s.scaled = static_cast<std::uint8_t*>(av_malloc(bytes));
        s.scaledBytes = s.scaled != nullptr ? bytes : 0;
        if (s.scaled == nullptr)
        {
            return false;
        }
    }
    std::uint8_t* planes[4] = {s.scaled, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(s.scaler, p->data, p->linesize, 0, p->height, planes, strides) != height)
    {
        return false;
    }
    for (int y = 0; y < height; ++y)
    {
        std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(y) * pitch,
                    s.scaled + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    }
    return true;
}

// Reads until the buffered sound reaches `seconds`, the file ends or too many video packets wait.
// Sound from 2.0 lasting 0.5 ends at 2.5, so asking for 2.4 reads nothing. Before the first sound
// its time is unknown, so reading goes on whatever `seconds` is.
void MovieDecoder::DecodeSoundUntil(double seconds)
{
    State& s = *state;
    while (s.audioCodec != nullptr && !s.demuxEnded && s.waitingPackets.size() < kMaxWaitingPackets &&
           (!s.soundStarted || s.soundTime + static_cast<double>(s.SoundFrames()) / kMovieSampleRate < seconds))
    {
        s.ReadPacket();
    }
}

std::size_t MovieDecoder::SoundFrames() const
{
    return state->SoundFrames();
}

double MovieDecoder::SoundTime() const
{
    return state->soundTime;
}

// Gives at most what is buffered and reads nothing from the file, so callers run DecodeSoundUntil
// first. `samples` needs room for `frames` times the channel count.
std::size_t MovieDecoder::TakeSound(std::int16_t* samples, std::size_t frames)
{
    State& s = *state;
    const std::size_t n = std::min(frames, s.SoundFrames());
    if (n == 0)
    {
        return 0;
    }
    std::memcpy(samples, s.sound.data() + s.soundHead, n * kMovieChannels * sizeof(std::int16_t));
    s.soundHead += n * kMovieChannels;
    // Keeps soundTime the time of the next sample to be taken.
    s.soundTime += static_cast<double>(n) / kMovieSampleRate;
    // Once all is taken the vector restarts at index 0, with nothing to move.
    if (s.soundHead == s.sound.size())
    {
        s.sound.clear();
        s.soundHead = 0;
    }
    return n;
}

// True once the file is read out, the last picture was asked for and the buffered sound taken. A
// movie with video therefore does not finish until NextFrame has returned false.
bool MovieDecoder::Finished() const
{
    const State& s = *state;
    return s.demuxEnded && (s.videoCodec == nullptr || s.videoDone) && s.SoundFrames() == 0;
}

} // namespace platform
