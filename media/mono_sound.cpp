// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/mono_sound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include <malloc.h>
#include <sys/mman.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "media/progress_reporter.h"
#include "sync/parallel.h"

namespace media {

void SampleChunks::Unmap::operator()(std::int16_t* chunk) const {
    munmap(chunk, kChunk * sizeof *chunk);
}

SampleChunks::Chunk* SampleChunks::ListPages::allocate(std::size_t count) {
    void* list = mmap(nullptr, count * sizeof(Chunk), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (list == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return static_cast<Chunk*>(list);
}

void SampleChunks::ListPages::deallocate(Chunk* list, std::size_t count) {
    munmap(list, count * sizeof(Chunk));
}

std::int16_t SampleChunks::back() const {
    const std::size_t last = m_size - 1;
    return m_chunks[last / kChunk].get()[last % kChunk];
}

void SampleChunks::append(const std::int16_t* samples, std::size_t count) {
    while (count > 0) {
        const std::size_t at = m_size % kChunk;
        if (at == 0) {
            // Straight from the system, as their list is: freeing the sound gives its memory
            // back at once, and no block that lives as long as the sound sits on a decoding
            // thread's heap, keeping it from giving back what the thread's decoders freed
            // below it (15 MB more at the peak of a two-hour film). Only the pages written
            // become resident.
            m_chunks.emplace_back();
            void* chunk = mmap(nullptr, kChunk * sizeof(std::int16_t), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (chunk == MAP_FAILED) {
                m_chunks.pop_back();
                throw std::bad_alloc();
            }
            m_chunks.back().reset(static_cast<std::int16_t*>(chunk));
        }
        const std::size_t take = std::min(count, kChunk - at);
        std::copy_n(samples, take, m_chunks[m_size / kChunk].get() + at);
        samples += take;
        count -= take;
        m_size += take;
    }
}

void SampleChunks::resize(std::size_t count, std::int16_t value) {
    if (count <= m_size) {
        m_size = count;
        m_chunks.resize((count + kChunk - 1) / kChunk);
        return;
    }
    const std::vector<std::int16_t> padding(std::min(count - m_size, kChunk), value);
    while (m_size < count) {
        append(padding.data(), std::min(count - m_size, padding.size()));
    }
}

void SampleChunks::copyTo(std::size_t from, std::size_t count, float* out) const {
    while (count > 0) {
        const std::int16_t* chunk = m_chunks[from / kChunk].get() + from % kChunk;
        const std::size_t take = std::min(count, kChunk - from % kChunk);
        std::copy_n(chunk, take, out);
        out += take;
        from += take;
        count -= take;
    }
}

void SampleChunks::appendTo(std::vector<std::int16_t>& all) const {
    for (std::size_t at = 0; at < m_size; at += kChunk) {
        const std::int16_t* chunk = m_chunks[at / kChunk].get();
        all.insert(all.end(), chunk, chunk + std::min(kChunk, m_size - at));
    }
}

std::size_t MonoSound::size() const {
    std::size_t total = 0;
    for (const auto& block : blocks) {
        total += block.size();
    }
    return total;
}

void MonoSound::copy(std::int64_t first, std::vector<float>& out) const {
    std::fill(out.begin(), out.end(), 0.0f);
    std::int64_t blockStart = lead;
    const std::int64_t last = first + static_cast<std::int64_t>(out.size());
    for (const auto& block : blocks) {
        const std::int64_t blockEnd = blockStart + static_cast<std::int64_t>(block.size());
        if (blockEnd > first && blockStart < last) {
            const std::int64_t from = std::max(first, blockStart);
            const std::int64_t to = std::min(last, blockEnd);
            block.copyTo(static_cast<std::size_t>(from - blockStart),
                         static_cast<std::size_t>(to - from),
                         out.data() + static_cast<std::size_t>(from - first));
        }
        if (blockEnd >= last) {
            break;
        }
        blockStart = blockEnd;
    }
}

std::vector<std::int16_t> MonoSound::joined() const {
    std::vector<std::int16_t> all;
    all.reserve(size());
    for (const auto& block : blocks) {
        block.appendTo(all);
    }
    return all;
}

namespace {

// FFmpeg's AV_TIME_BASE_Q is a C compound literal, which C++ has not.
constexpr AVRational kTimeBase{1, AV_TIME_BASE};

struct FormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

MediaError Failure(MediaErrorKind kind, int code) {
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, words, sizeof words);
    if (code == AVERROR(ENOMEM)) {
        kind = MediaErrorKind::OutOfMemory;
    }
    return {kind, code, words};
}

int Interrupted(void* stop) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// What tells one file from another, and the same file rewritten from itself.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The film's own file, opened by us: FFmpeg reads it through callbacks and opens nothing by
// name, so no playlist, script or sequence inside it reaches another file.
class FilmFile {
public:
    FilmFile() = default;
    ~FilmFile() {
        if (m_handle >= 0) {
            ::close(m_handle);
        }
    }
    FilmFile(const FilmFile&) = delete;
    FilmFile& operator=(const FilmFile&) = delete;

    // expected: the file that the first range opened, which every later one must find again.
    std::optional<MediaError> open(const std::string& path, const FileIdentity* expected);
    const FileIdentity& identity() const { return m_identity; }
    // The system's error number of the last read that failed, or 0.
    int readError() const { return m_readError; }

    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

private:
    int m_handle = -1;
    int m_readError = 0;
    FileIdentity m_identity;
};

MediaError SystemFailure(MediaErrorKind kind, int error) {
    return Failure(kind, AVERROR(error));
}

std::optional<MediaError> FilmFile::open(const std::string& path, const FileIdentity* expected) {
    // Not blocking: a FIFO with no writer would hold the open forever.
    m_handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_handle < 0) {
        const int error = errno;
        // A socket cannot be opened at all; it is no regular file either.
        struct stat status {};
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            return MediaError{MediaErrorKind::NotRegular, 0, {}};
        }
        return SystemFailure(MediaErrorKind::CannotOpen, error);
    }
    struct stat status {};
    if (::fstat(m_handle, &status) != 0) {
        return SystemFailure(MediaErrorKind::CannotOpen, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return SystemFailure(MediaErrorKind::CannotOpen, EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return MediaError{MediaErrorKind::NotRegular, 0, {}};
    }
    m_identity = {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                  status.st_mtim.tv_nsec};
    // Ranges that read another file, or the same one rewritten, would not meet.
    if (expected && m_identity != *expected) {
        return MediaError{MediaErrorKind::ChangedWhileRead, 0, {}};
    }
    const int flags = ::fcntl(m_handle, F_GETFL);
    if (flags < 0 || ::fcntl(m_handle, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        return SystemFailure(MediaErrorKind::CannotOpen, errno);
    }
    return std::nullopt;
}

int FilmFile::read(void* opaque, std::uint8_t* buffer, int size) {
    auto& file = *static_cast<FilmFile*>(opaque);
    for (;;) {
        const ssize_t got = ::read(file.m_handle, buffer, static_cast<std::size_t>(size));
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            file.m_readError = errno;
            return AVERROR(errno);
        }
    }
}

std::int64_t FilmFile::seek(void* opaque, std::int64_t offset, int whence) {
    const auto& file = *static_cast<const FilmFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(file.m_handle, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(file.m_handle, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Whatever a demuxer would open besides the film: a playlist's segments, a script's files, the
// next image of a sequence.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Every demuxer of this FFmpeg but those that read other files or the network by what the
// film names (playlists, manifests, scripts, image sequences, session descriptions), and
// those that read images, which hold no sound.
const std::string& Demuxers() {
    static const std::string list = [] {
        constexpr std::string_view kLeftOut[] = {
            // playlists, manifests and files in parts
            "concat",
            "hls",
            "dash",
            "imf",
            "webm_dash_manifest",
            "mlv",
            // scripts, images, the network
            "avisynth",
            "vapoursynth",
            "image2",
            "image2pipe",
            "sdp",
            "rtsp",
            "sap",
            "rtp",
        };
        std::string names;
        void* at = nullptr;
        while (const AVInputFormat* demuxer = av_demuxer_iterate(&at)) {
            const std::string_view name = demuxer->name;
            const bool leftOut =
                name.ends_with("_pipe") ||
                std::find(std::begin(kLeftOut), std::end(kLeftOut), name) != std::end(kLeftOut);
            if (!leftOut) {
                names.append(names.empty() ? "" : ",").append(name);
            }
        }
        return names;
    }();
    return list;
}

struct IoFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// Outside these no film's sound lies, and a rate of a few hertz would be resampled to 8 kHz a
// thousandfold: a damaged header, not a sound.
constexpr int kMinSourceRate = 4000;
constexpr int kMaxSourceRate = 1'000'000;

bool IsUsableRate(int rate) {
    return rate >= kMinSourceRate && rate <= kMaxSourceRate;
}

// What the indexes of the opens at once may take. An MP4 of a two-hour film holds 510,000
// index entries (12 MB), and its own sample tables take about as much again: 26 MB an open.
// Three of them beside the film's samples (115 MB) peak at 240 MB; fifteen took 550 MB.
constexpr std::size_t kIndexBudget = std::size_t(80) << 20;

// An index at least this large is given back after each range (see Decode).
constexpr std::size_t kTrimIndex = std::size_t(4) << 20;

// An estimate of what one open's index takes, at least 1.
std::size_t IndexBytes(const AVFormatContext& format) {
    std::size_t entries = 0;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        entries += static_cast<std::size_t>(
            std::max(0, avformat_index_get_entries_count(format.streams[i])));
    }
    return std::max<std::size_t>(1, entries * 2 * sizeof(AVIndexEntry));
}

// One audio track of an opened file, with its decoder.
struct Track {
    int stream = -1;
    int number = 0; // among the film's audio tracks, from 1
    std::unique_ptr<AVCodecContext, CodecFree> codec;
};

// One opened file with the decoders of the tracks read.
struct Input {
    FilmFile file;
    std::unique_ptr<AVIOContext, IoFree> io;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::vector<Track> tracks;
};

// A film that FFmpeg could not take as one: not recognised, unless the system failed a read.
MediaError NotAFilm(const Input& input, int code, const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return {MediaErrorKind::Cancelled, 0, {}};
    }
    if (input.file.readError() != 0) {
        return SystemFailure(MediaErrorKind::CannotOpen, input.file.readError());
    }
    MediaError error = Failure(MediaErrorKind::CannotOpen, code);
    if (error.kind == MediaErrorKind::CannotOpen) {
        // A refused format or a refused open of another file is no system error.
        error.code = AVERROR_INVALIDDATA;
    }
    return error;
}

std::optional<MediaError> OpenFormat(Input& input, const std::string& path,
                                     const std::stop_token& stop, const FileIdentity* expected) {
    if (auto error = input.file.open(path, expected)) {
        return error;
    }
    // As FFmpeg's own file reader does.
    constexpr int kBufferSize = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) {
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    input.io.reset(avio_alloc_context(buffer, kBufferSize, 0, &input.file, FilmFile::read, nullptr,
                                      FilmFile::seek));
    if (!input.io) {
        av_free(buffer);
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    format->pb = input.io.get();
    format->io_open = RefuseOpen;
    format->interrupt_callback = {Interrupted, const_cast<std::stop_token*>(&stop)};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", Demuxers().c_str(), 0);
    // No protocol at all: the film is read through its callbacks above.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The name only helps to tell the format by its extension; nothing is opened by it.
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return NotAFilm(input, opened, stop);
    }
    input.format.reset(format);
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        return NotAFilm(input, found, stop);
    }
    return std::nullopt;
}

std::optional<MediaError> OpenDecoder(Track& track, const AVStream& audio) {
    const AVCodec* decoder = avcodec_find_decoder(audio.codecpar->codec_id);
    if (!decoder) {
        return Failure(MediaErrorKind::Unreadable, AVERROR_DECODER_NOT_FOUND);
    }
    track.codec.reset(avcodec_alloc_context3(decoder));
    if (!track.codec) {
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    if (const int copied = avcodec_parameters_to_context(track.codec.get(), audio.codecpar);
        copied < 0) {
        return Failure(MediaErrorKind::Unreadable, copied);
    }
    track.codec->pkt_timebase = audio.time_base;
    // The ranges are the parallelism; a decoder thread per range would only compete with them.
    track.codec->thread_count = 1;
    if (const int codecOpened = avcodec_open2(track.codec.get(), decoder, nullptr);
        codecOpened < 0) {
        return Failure(MediaErrorKind::Unreadable, codecOpened);
    }
    return std::nullopt;
}

// The tracks that which asks for (kDefaultTrack, kEveryTrack or a number from 1), with their
// decoders; every other stream is discarded by the demuxer.
// Matroska keeps no edit list and indexes only the picture's keyframes.
bool IsMatroska(const AVFormatContext& format) {
    return std::string_view(format.iformat->name).starts_with("matroska");
}

// Every track's decoder, new: an open's first, or a kept open's for its next range.
std::optional<MediaError> OpenDecoders(Input& input) {
    for (Track& track : input.tracks) {
        if (auto error = OpenDecoder(track, *input.format->streams[track.stream])) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<MediaError> Open(Input& input, const std::string& path, const std::stop_token& stop,
                               int which, const FileIdentity* expected = nullptr) {
    if (auto error = OpenFormat(input, path, stop, expected)) {
        return error;
    }
    AVFormatContext* format = input.format.get();
    std::vector<int> audio;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio.push_back(static_cast<int>(i));
        }
    }
    const auto numberOf = [&](int stream) {
        return static_cast<int>(std::find(audio.begin(), audio.end(), stream) - audio.begin()) + 1;
    };
    if (which == kDefaultTrack) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream == AVERROR_STREAM_NOT_FOUND) {
            return Failure(MediaErrorKind::NoAudio, stream);
        }
        if (stream < 0) {
            return Failure(MediaErrorKind::Unreadable, stream);
        }
        input.tracks.push_back({stream, numberOf(stream), {}});
    } else if (audio.empty()) {
        return Failure(MediaErrorKind::NoAudio, AVERROR_STREAM_NOT_FOUND);
    } else if (which > static_cast<int>(audio.size())) {
        return MediaError{MediaErrorKind::NoSuchTrack, static_cast<int>(audio.size()), {}};
    } else if (which > 0) {
        input.tracks.push_back({audio[static_cast<std::size_t>(which - 1)], which, {}});
    } else {
        for (const int stream : audio) {
            // A track of a codec this FFmpeg lacks is left out; the others may still match.
            if (avcodec_find_decoder(format->streams[stream]->codecpar->codec_id)) {
                input.tracks.push_back({stream, numberOf(stream), {}});
            }
        }
        if (input.tracks.empty()) {
            return Failure(MediaErrorKind::Unreadable, AVERROR_DECODER_NOT_FOUND);
        }
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const bool read =
            std::any_of(input.tracks.begin(), input.tracks.end(),
                        [&](const Track& track) { return track.stream == static_cast<int>(i); });
        if (!read) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    return OpenDecoders(input);
}

// A packet as both ranges at a seam see it.
struct PacketKey {
    bool end = true; // past the last packet
    std::int64_t pts = 0;
    std::int64_t pos = -1;
    int size = 0;

    bool operator==(const PacketKey&) const = default;
};

PacketKey KeyOf(const AVPacket& packet) {
    return {false, packet.pts, packet.pos, packet.size};
}

// What one range gives: the samples of its own packets, those from the first packet whose
// time is at or after its start to the first one at or after its end.
struct RangeResult {
    SampleChunks samples;
    std::int64_t source = 0; // input samples of its own packets
    int sourceRate = 0;
    PacketKey first;
    PacketKey next;
    // Only the first range: silence before the sound starts, or less than 0 where samples
    // before the film's time 0 are stored (an encoder's priming).
    std::int64_t leadSamples = 0;
};

// What a range's decoders decode before it after a seek, from the first packet at or after it,
// to settle their state and the resampler's (AAC's decoder needs one packet of 21 ms, Opus's
// 80 ms): not from wherever the seek landed, which may be a keyframe of the picture seconds
// earlier (a tenth of a range's decoding), or another one in an open that read other ranges.
// The samples of a range are the same however it was reached.
constexpr std::int64_t kSettle = AV_TIME_BASE / 2;

// One track's part of a range: the packets of its stream are given to it as the range reads
// them.
class RangeDecoder {
public:
    // from and to in the stream's time base; nominalEnd is where to ends for the last range.
    RangeDecoder(Input& input, Track& track, int rate, std::int64_t from, std::int64_t to,
                 std::int64_t nominalEnd, bool seek, std::size_t part, ProgressReporter* reporter)
        : m_input(input), m_track(track), m_rate(rate), m_from(from), m_to(to),
          m_nominalEnd(nominalEnd), m_seek(seek), m_part(part), m_reporter(reporter) {
        const AVStream* audio = input.format->streams[track.stream];
        const AVCodecDescriptor* codec = avcodec_descriptor_get(audio->codecpar->codec_id);
        // PCM and the like: lossless, and no sample depends on an earlier packet.
        m_sampleExact = codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY) &&
                        (codec->props & AV_CODEC_PROP_LOSSLESS) && audio->time_base.num == 1 &&
                        audio->time_base.den == audio->codecpar->sample_rate;
        const std::int64_t settle = av_rescale_q(kSettle, kTimeBase, audio->time_base);
        if (__builtin_sub_overflow(from, settle, &m_decodeFrom)) {
            m_decodeFrom = std::numeric_limits<std::int64_t>::min();
        }
        if (!seek) {
            m_phase = Phase::Inside;
            m_keepFrom = 0;
        }
    }
    ~RangeDecoder() { av_channel_layout_uninit(&m_inLayout); }
    RangeDecoder(const RangeDecoder&) = delete;
    RangeDecoder& operator=(const RangeDecoder&) = delete;

    int stream() const { return m_track.stream; }
    std::int64_t from() const { return m_from; }
    // Where its decoding starts after a seek (see kSettle).
    std::int64_t decodeFrom() const { return m_decodeFrom; }
    std::int64_t to() const { return m_to; }
    // Its packets could not all be read in order: the joints with its neighbours are not to be
    // trusted.
    void distrust() { m_result.first = m_result.next = {false, -1, -1, -1}; }
    std::optional<MediaError> handle(AVPacket* packet);
    bool postRollDone() const;
    // After the last packet it is given; atEnd when the file ended before its post-roll did.
    std::optional<MediaError> finish(bool atEnd);
    RangeResult take() { return std::move(m_result); }

private:
    enum class Phase { Before, Inside, After };

    std::optional<MediaError> feed(const AVFrame* frame);
    std::optional<MediaError> prepareResampler(const AVFrame* frame);
    std::optional<MediaError> convert(const AVFrame* frame, int from, int to);
    void enterRange(const PacketKey& key);
    void leaveRange(const PacketKey& key);
    std::optional<MediaError> keep(const std::int16_t* samples, int count);
    std::int64_t primingSamples() const;

    Input& m_input;
    Track& m_track;
    int m_rate;
    std::int64_t m_from; // stream time base
    std::int64_t m_to;
    std::int64_t m_decodeFrom = 0;
    bool m_decoding = false; // a packet at or after m_decodeFrom came
    std::int64_t m_nominalEnd;
    bool m_seek;
    std::size_t m_part;
    ProgressReporter* m_reporter; // only the first track's decoder tells the range's progress

    Phase m_phase = Phase::Before;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    std::unique_ptr<AVFrame, FrameFree> m_frame{av_frame_alloc()};
    std::vector<std::int16_t> m_converted;
    std::int64_t m_fed = 0;      // input samples given to the resampler
    std::int64_t m_produced = 0; // output samples it gave back
    std::int64_t m_before = 0;   // input samples of the packets before this range's own
    std::int64_t m_keepFrom = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_keepTo = std::numeric_limits<std::int64_t>::max();
    std::optional<std::int64_t> m_firstPts;
    std::optional<std::int64_t> m_firstPacketPts;
    // The first packet said how many of its samples the decoder drops (an MP4's edit list).
    bool m_skipSignalled = false;
    // Samples whose times are exact (PCM: any packet may start anywhere after a seek): the
    // range's edges are samples, not packets.
    bool m_sampleExact = false;
    std::optional<std::int64_t> m_nextPts;
    int m_inFormat = -1;
    AVChannelLayout m_inLayout{};
    RangeResult m_result;
};

// A seek to before every decoder's range; the packets read to find where it landed are left
// in pending, to be decoded first.
std::optional<MediaError> SeekBefore(Input& input, const std::vector<RangeDecoder*>& decoders,
                                     const std::stop_token& stop, std::deque<PacketPtr>& pending) {
    const AVFormatContext* format = input.format.get();
    const auto micro = [&](const RangeDecoder& decoder, std::int64_t at) {
        return av_rescale_q(at, format->streams[decoder.stream()]->time_base, kTimeBase);
    };
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    std::int64_t start = std::numeric_limits<std::int64_t>::max();
    for (const RangeDecoder* decoder : decoders) {
        const AVStream* audio = format->streams[decoder->stream()];
        earliest = std::min(earliest, micro(*decoder, decoder->from()));
        latest = std::max(latest, micro(*decoder, decoder->from()));
        start = std::min(
            start, micro(*decoder, audio->start_time == AV_NOPTS_VALUE ? 0 : audio->start_time));
    }
    // Sought by the picture where the file is Matroska: its index (its cues, read at the first
    // seek) names only the picture's keyframes, and a seek by a sound track reads the file
    // from its start to make one of its own, in every range's open anew (four ranges of a
    // two-hour film read it 1.5 times over before decoding). The picture is read while it
    // seeks, so that a file without cues costs no more than before.
    int lead = decoders.front()->stream();
    AVStream* picture = nullptr;
    if (IsMatroska(*format)) {
        for (unsigned i = 0; i < format->nb_streams && !picture; ++i) {
            AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                picture = stream;
                lead = static_cast<int>(i);
            }
        }
    }
    const AVRational leadBase = format->streams[lead]->time_base;
    // Before where the decoders start (kSettle).
    std::int64_t back = AV_TIME_BASE;
    constexpr std::int64_t kFarBack = std::int64_t{1} << 50; // 35 years in microseconds
    for (;;) {
        if (stop.stop_requested()) {
            return MediaError{MediaErrorKind::Cancelled, 0, {}};
        }
        pending.clear();
        // Back as far as the start (or past what any film spans): read from the start itself,
        // with nothing to overflow on the way.
        std::int64_t span = 0;
        const bool fromStart = earliest <= start || back >= kFarBack ||
                               __builtin_sub_overflow(earliest, start, &span) || span <= back;
        const std::int64_t target = fromStart ? start : earliest - back;
        const AVDiscard discard = picture ? picture->discard : AVDISCARD_DEFAULT;
        if (picture && !fromStart) {
            picture->discard = AVDISCARD_DEFAULT;
        }
        int sought =
            fromStart
                ? avformat_seek_file(input.format.get(), -1,
                                     std::numeric_limits<std::int64_t>::min(), 0, 0, 0)
                : av_seek_frame(input.format.get(), lead, av_rescale_q(target, kTimeBase, leadBase),
                                AVSEEK_FLAG_BACKWARD);
        if (picture) {
            picture->discard = discard;
        }
        if (sought < 0 && !fromStart) {
            back *= 4;
            continue;
        }
        if (sought < 0) {
            return Failure(MediaErrorKind::Unreadable, sought);
        }
        // Where did it land? Only a place before each range will do. A track with no packet
        // for some seconds past the ranges' start has none here (it ended sooner).
        std::vector<int> landed(decoders.size(), 0); // 0 not seen, 1 before, -1 after
        bool tooLate = false;
        for (;;) {
            PacketPtr packet(av_packet_alloc());
            if (!packet) {
                return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
            }
            const int read = av_read_frame(input.format.get(), packet.get());
            if (read == AVERROR_EOF) {
                return std::nullopt;
            }
            if (read < 0) {
                return Failure(stop.stop_requested() ? MediaErrorKind::Cancelled
                                                     : MediaErrorKind::Unreadable,
                               read);
            }
            const auto at = std::find_if(decoders.begin(), decoders.end(), [&](auto* decoder) {
                return decoder->stream() == packet->stream_index;
            });
            if (at == decoders.end()) {
                continue;
            }
            const std::int64_t pts = packet->pts;
            pending.push_back(std::move(packet));
            if (pts == AV_NOPTS_VALUE) {
                continue;
            }
            auto& seen = landed[static_cast<std::size_t>(at - decoders.begin())];
            if (seen == 0) {
                seen = pts < (*at)->decodeFrom() || fromStart ? 1 : -1;
                tooLate = tooLate || seen < 0;
            }
            const bool settled =
                std::none_of(landed.begin(), landed.end(), [](int state) { return state == 0; }) ||
                micro(**at, pts) > latest + 10 * std::int64_t{AV_TIME_BASE};
            if (settled) {
                break;
            }
        }
        if (!tooLate) {
            return std::nullopt;
        }
        back *= 4;
    }
}

bool RangeDecoder::postRollDone() const {
    // A few milliseconds past the range's end, so that its last output samples see their
    // neighbours as in one long decode.
    return m_phase == Phase::After &&
           m_fed >= m_before + m_result.source + m_result.sourceRate / 50;
}

// The samples before the sound's first that an AAC encoder put there (1,024 by AAC's
// encoders, where Matroska's CodecDelay gives no other number) and that the decoder keeps: a
// Matroska file has no edit list to drop them by. Other codecs' decoders drop their own
// (Opus's pre-skip), as does the decoder of a packet that says how many to skip (an MP4's).
std::int64_t RangeDecoder::primingSamples() const {
    const AVCodecParameters& codec = *m_input.format->streams[m_track.stream]->codecpar;
    const bool matroska = IsMatroska(*m_input.format);
    if (m_skipSignalled || !matroska || codec.codec_id != AV_CODEC_ID_AAC) {
        return 0;
    }
    return codec.initial_padding > 0 ? codec.initial_padding : 1024;
}

std::optional<MediaError> RangeDecoder::finish(bool atEnd) {
    const AVStream* audio = m_input.format->streams[m_track.stream];
    if (atEnd && !postRollDone()) {
        if (auto error = handle(nullptr)) {
            return error;
        }
        if (m_phase == Phase::Inside) {
            m_result.source = m_fed - m_before;
            m_phase = Phase::After;
        }
        // The resampler's last samples.
        if (m_resampler) {
            for (;;) {
                m_converted.resize(4096);
                auto* out = reinterpret_cast<std::uint8_t*>(m_converted.data());
                const int got = swr_convert(m_resampler.get(), &out, 4096, nullptr, 0);
                if (got <= 0) {
                    break;
                }
                if (auto error = keep(m_converted.data(), got)) {
                    return error;
                }
            }
        }
    }
    if (m_firstPts && !m_seek) {
        // Stamps before 0 are an encoder's priming (Opus's in Matroska), dropped by the
        // decoder: the film's time 0 is still 0.
        const std::int64_t zero =
            m_input.format->start_time == AV_NOPTS_VALUE || m_input.format->start_time < 0
                ? 0
                : av_rescale_q(m_input.format->start_time, kTimeBase, audio->time_base);
        const std::int64_t priming =
            m_result.sourceRate ? av_rescale(primingSamples(), m_rate, m_result.sourceRate) : 0;
        if (priming > 0 && m_firstPacketPts && *m_firstPacketPts <= zero) {
            // The encoder stamped its priming before 0, and the muxer moved the whole film
            // later to make those stamps positive (as Matroska's do): the film's time 0 is
            // where the sound's first own sample is, and the priming lies before it.
            m_result.leadSamples = -priming;
        } else {
            m_result.leadSamples = std::max<std::int64_t>(
                0, av_rescale_q(*m_firstPts - zero, audio->time_base, AVRational{1, m_rate}));
        }
    }
    if (m_reporter) {
        m_reporter->report(m_part, 1.0);
    }
    return std::nullopt;
}

std::optional<MediaError> RangeDecoder::handle(AVPacket* packet) {
    if (m_seek && !m_decoding && packet) {
        if (packet->pts == AV_NOPTS_VALUE || packet->pts < m_decodeFrom) {
            return std::nullopt;
        }
        m_decoding = true;
    }
    if (packet && !m_seek && !m_firstPacketPts && packet->pts != AV_NOPTS_VALUE) {
        m_firstPacketPts = packet->pts;
        m_skipSignalled =
            av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr;
    }
    if (packet && packet->pts != AV_NOPTS_VALUE) {
        if (!m_sampleExact && m_phase == Phase::Before && packet->pts >= m_from) {
            enterRange(KeyOf(*packet));
        }
        if (!m_sampleExact && m_phase == Phase::Inside && packet->pts >= m_to) {
            leaveRange(KeyOf(*packet));
        }
        if (m_reporter && m_phase == Phase::Inside && m_nominalEnd > m_from) {
            m_reporter->report(m_part, static_cast<double>(packet->pts - m_from) /
                                           static_cast<double>(m_nominalEnd - m_from));
        }
    }
    if (!m_frame) {
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    const int sent = avcodec_send_packet(m_track.codec.get(), packet);
    // A damaged packet is skipped, as players do; the rest of the film still counts.
    if (sent == AVERROR(ENOMEM)) {
        return Failure(MediaErrorKind::OutOfMemory, sent);
    }
    for (;;) {
        const int received = avcodec_receive_frame(m_track.codec.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return std::nullopt;
        }
        if (received == AVERROR(ENOMEM)) {
            return Failure(MediaErrorKind::OutOfMemory, received);
        }
        if (received < 0) {
            return std::nullopt;
        }
        auto error = feed(m_frame.get());
        av_frame_unref(m_frame.get());
        if (error) {
            return error;
        }
    }
}

void RangeDecoder::enterRange(const PacketKey& key) {
    m_phase = Phase::Inside;
    m_result.first = key;
    m_before = m_fed;
    m_keepFrom = m_result.sourceRate ? CeilDiv(m_before * m_rate, m_result.sourceRate) : 0;
}

void RangeDecoder::leaveRange(const PacketKey& key) {
    m_phase = Phase::After;
    m_result.next = key;
    m_result.source = m_fed - m_before;
    // One sample more than the range's share: the joint decides which one is kept.
    m_keepTo = m_result.sourceRate
                   ? CeilDiv((m_before + m_result.source) * m_rate, m_result.sourceRate) + 1
                   : 0;
}

std::optional<MediaError> RangeDecoder::feed(const AVFrame* frame) {
    if (!m_firstPts && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        m_firstPts = frame->best_effort_timestamp;
    }
    if (auto error = prepareResampler(frame)) {
        return error;
    }
    const int count = frame->nb_samples;
    if (!m_sampleExact) {
        return convert(frame, 0, count);
    }
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || (m_nextPts && pts != *m_nextPts)) {
        // A gap or an overlap: the joints could not be trusted.
        m_result.first = {false, -1, -1, -1};
        m_sampleExact = false;
        return convert(frame, 0, count);
    }
    m_nextPts = pts + count;
    int at = 0;
    if (m_phase == Phase::Before) {
        const auto cut = static_cast<int>(std::clamp<std::int64_t>(m_from - pts, 0, count));
        if (auto error = convert(frame, 0, cut)) {
            return error;
        }
        at = cut;
        if (pts + count > m_from) {
            enterRange({false, std::max(pts, m_from), -1, 0});
        }
    }
    if (m_phase == Phase::Inside && pts + count > m_to) {
        const auto cut = static_cast<int>(std::clamp<std::int64_t>(m_to - pts, at, count));
        if (auto error = convert(frame, at, cut)) {
            return error;
        }
        at = cut;
        leaveRange({false, m_to, -1, 0});
    }
    return convert(frame, at, count);
}

std::optional<MediaError> RangeDecoder::prepareResampler(const AVFrame* frame) {
    if (m_resampler && frame->sample_rate == m_result.sourceRate && frame->format == m_inFormat &&
        av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0) {
        return std::nullopt;
    }
    // The first frame, or the stream changed its layout (a broadcast going from stereo to 5.1).
    if (!IsUsableRate(frame->sample_rate)) {
        return Failure(MediaErrorKind::Unreadable, AVERROR_INVALIDDATA);
    }
    av_channel_layout_uninit(&m_inLayout);
    if (const int copied = av_channel_layout_copy(&m_inLayout, &frame->ch_layout); copied < 0) {
        return Failure(MediaErrorKind::OutOfMemory, copied);
    }
    m_inFormat = frame->format;
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    } else if (const int copied = av_channel_layout_copy(&layout, &frame->ch_layout); copied < 0) {
        return Failure(MediaErrorKind::OutOfMemory, copied);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* resampler = nullptr;
    int made = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, m_rate, &layout,
                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                   0, nullptr);
    av_channel_layout_uninit(&layout);
    // A short filter: a voice at 8 kHz needs no studio's anti-aliasing, and the resampler
    // is a third of the decoding time at the default length.
    if (made >= 0) {
        made = av_opt_set_int(resampler, "filter_size", 8, 0);
    }
    if (made >= 0) {
        made = swr_init(resampler);
    }
    if (made < 0) {
        swr_free(&resampler);
        return Failure(MediaErrorKind::Unreadable, made);
    }
    m_resampler.reset(resampler);
    if (m_result.sourceRate == 0) {
        m_result.sourceRate = frame->sample_rate;
        if (m_phase != Phase::Before) {
            m_keepFrom = 0;
        }
    }
    return std::nullopt;
}

// Samples [from, to) of frame through the resampler.
std::optional<MediaError> RangeDecoder::convert(const AVFrame* frame, int from, int to) {
    if (from >= to) {
        return std::nullopt;
    }
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int bytes = av_get_bytes_per_sample(format);
    std::vector<const std::uint8_t*> planes;
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels; ++c) {
            planes.push_back(frame->extended_data[c] + static_cast<std::ptrdiff_t>(from) * bytes);
        }
    } else {
        planes.push_back(frame->extended_data[0] +
                         static_cast<std::ptrdiff_t>(from) * bytes * channels);
    }
    const int count = to - from;
    const int room = swr_get_out_samples(m_resampler.get(), count);
    if (room < 0) {
        return Failure(MediaErrorKind::Unreadable, room);
    }
    m_converted.resize(static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<std::uint8_t*>(m_converted.data());
    const int got = swr_convert(m_resampler.get(), &out, room, planes.data(), count);
    if (got < 0) {
        return Failure(MediaErrorKind::Unreadable, got);
    }
    m_fed += count;
    return keep(m_converted.data(), got);
}

std::optional<MediaError> RangeDecoder::keep(const std::int16_t* samples, int count) {
    const std::int64_t first = m_produced;
    m_produced += count;
    const std::int64_t from = std::max(first, m_keepFrom);
    const std::int64_t to = std::min(m_produced, m_keepTo);
    if (from < to) {
        try {
            m_result.samples.append(samples + (from - first), static_cast<std::size_t>(to - from));
        } catch (const std::bad_alloc&) {
            return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
        }
    }
    return std::nullopt;
}

// What one range gives for each track read, or why it failed.
struct RangePart {
    std::vector<RangeResult> tracks;
    std::optional<MediaError> error;
};

// However a range ends, an error in it ends the read: the ranges after it are not read.
struct FailOnError {
    const RangePart& part;
    std::atomic<bool>& failed;
    ~FailOnError() {
        if (part.error) {
            failed = true;
        }
    }
};

std::optional<MediaError> FirstError(const std::vector<RangePart>& parts) {
    for (const auto& part : parts) {
        if (part.error && part.error->kind != MediaErrorKind::Cancelled) {
            return part.error;
        }
    }
    for (const auto& part : parts) {
        if (part.error) {
            return part.error;
        }
    }
    return std::nullopt;
}

// One open of the file that the ranges take in turn, each reading its own packets ahead.
struct SharedOpen {
    std::mutex lock;
    std::size_t lastReader = 0; // the range that read from it last
    // The first range reads from the file's start, where the open left it, before any other.
    bool firstRead = false;
    std::condition_variable firstReadDone;
};

// Lets the other ranges read once the first has, however its read ended.
class FirstReadDone {
public:
    explicit FirstReadDone(SharedOpen* shared) : m_shared(shared) {}
    ~FirstReadDone() {
        if (m_shared) {
            {
                const std::lock_guard lock(m_shared->lock);
                m_shared->firstRead = true;
            }
            m_shared->firstReadDone.notify_all();
        }
    }
    FirstReadDone(const FirstReadDone&) = delete;
    FirstReadDone& operator=(const FirstReadDone&) = delete;

private:
    SharedOpen* m_shared;
};

// Reads into pending, after what the seek put there, the packets up to a second past the end of
// every decoder's range, or to the file's end (atEnd).
std::optional<MediaError> ReadAhead(Input& input, const std::vector<RangeDecoder*>& decoders,
                                    std::deque<PacketPtr>& pending, bool& atEnd,
                                    const std::stop_token& stop) {
    const AVFormatContext* format = input.format.get();
    std::vector<std::int64_t> past(format->nb_streams, std::numeric_limits<std::int64_t>::min());
    for (const RangeDecoder* decoder : decoders) {
        const AVRational base = format->streams[decoder->stream()]->time_base;
        const std::int64_t second = av_rescale_q(AV_TIME_BASE, kTimeBase, base);
        std::int64_t end = 0;
        past[static_cast<std::size_t>(decoder->stream())] =
            __builtin_add_overflow(decoder->to(), second, &end)
                ? std::numeric_limits<std::int64_t>::max()
                : end;
    }
    std::size_t waiting = decoders.size();
    const auto see = [&](const AVPacket& packet) {
        auto& mark = past[static_cast<std::size_t>(packet.stream_index)];
        if (packet.pts != AV_NOPTS_VALUE && mark != std::numeric_limits<std::int64_t>::min() &&
            packet.pts >= mark) {
            mark = std::numeric_limits<std::int64_t>::min();
            --waiting;
        }
    };
    for (const auto& packet : pending) {
        see(*packet);
    }
    while (waiting > 0) {
        if (stop.stop_requested()) {
            return MediaError{MediaErrorKind::Cancelled, 0, {}};
        }
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
        }
        const int read = av_read_frame(input.format.get(), packet.get());
        if (read == AVERROR_EOF) {
            atEnd = true;
            return std::nullopt;
        }
        if (read < 0) {
            return Failure(stop.stop_requested() ? MediaErrorKind::Cancelled
                                                 : MediaErrorKind::Unreadable,
                           read);
        }
        if (static_cast<unsigned>(packet->stream_index) >= format->nb_streams) {
            continue;
        }
        see(*packet);
        pending.push_back(std::move(packet));
    }
    return std::nullopt;
}

// One read of a range of the file, each packet given to its track's decoder: a second track
// costs its decoding, not a second read. With a shared open, the range's packets are read
// ahead while the open is held, and decoded after it is let go.
std::optional<MediaError> ReadRange(Input& input,
                                    const std::vector<std::unique_ptr<RangeDecoder>>& decoders,
                                    bool seek, const std::stop_token& stop, SharedOpen* shared,
                                    std::size_t part) {
    std::vector<RangeDecoder*> all;
    std::vector<RangeDecoder*> byStream(input.format->nb_streams, nullptr);
    for (const auto& decoder : decoders) {
        all.push_back(decoder.get());
        byStream[static_cast<std::size_t>(decoder->stream())] = decoder.get();
    }
    std::deque<PacketPtr> pending;
    bool readToEnd = false;
    if (shared) {
        std::unique_lock lock(shared->lock);
        std::optional<MediaError> error;
        if (seek) {
            shared->firstReadDone.wait(lock, [&] { return shared->firstRead; });
            error = SeekBefore(input, all, stop, pending);
        }
        if (!error) {
            error = ReadAhead(input, all, pending, readToEnd, stop);
        }
        shared->lastReader = part;
        if (!seek) {
            shared->firstRead = true;
            shared->firstReadDone.notify_all();
        }
        if (error) {
            return error;
        }
    } else if (seek) {
        if (auto error = SeekBefore(input, all, stop, pending)) {
            return error;
        }
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
    }
    const auto busy = [&] {
        return std::any_of(all.begin(), all.end(),
                           [](const RangeDecoder* decoder) { return !decoder->postRollDone(); });
    };
    bool atEnd = false;
    while (busy()) {
        if (stop.stop_requested()) {
            return MediaError{MediaErrorKind::Cancelled, 0, {}};
        }
        AVPacket* current = nullptr;
        std::unique_lock<std::mutex> held;
        if (pending.empty() && shared) {
            if (readToEnd) {
                atEnd = true;
                break;
            }
            held = std::unique_lock(shared->lock);
            if (shared->lastReader != part) {
                // Another range moved the open on: what follows here cannot be read in order.
                for (RangeDecoder* decoder : all) {
                    decoder->distrust();
                }
                return std::nullopt;
            }
        }
        if (!pending.empty()) {
            current = pending.front().get();
        } else {
            av_packet_unref(packet.get());
            const int read = av_read_frame(input.format.get(), packet.get());
            if (read == AVERROR_EOF) {
                atEnd = true;
                break;
            }
            if (read < 0) {
                return Failure(stop.stop_requested() ? MediaErrorKind::Cancelled
                                                     : MediaErrorKind::Unreadable,
                               read);
            }
            current = packet.get();
        }
        const auto index = static_cast<std::size_t>(current->stream_index);
        RangeDecoder* decoder = index < byStream.size() ? byStream[index] : nullptr;
        std::optional<MediaError> error;
        if (decoder && !decoder->postRollDone()) {
            error = decoder->handle(current);
        }
        if (!pending.empty()) {
            pending.pop_front();
        }
        if (error) {
            return error;
        }
    }
    for (RangeDecoder* decoder : all) {
        if (auto error = decoder->finish(atEnd)) {
            return error;
        }
    }
    return std::nullopt;
}

// One track's sound as the ranges are joined in order: each range's share of the whole
// signal, so that the joints neither lose nor double a sample. The count is exact; each
// range's resampler starts on its own phase, so after a joint the samples may sit a fraction of
// one output sample (under 125 us at 8 kHz) from where a single decode puts them, far below a
// 10 ms frame.
struct JoinedTrack {
    int sourceRate = 0;        // the first range's; none: the track has no sample
    std::int64_t source = 0;   // input samples joined
    std::int64_t position = 0; // of the next sample, from the film's time 0
    std::size_t taken = 0;
    PacketKey next;
};

// Whether a range meets the one joined before it.
bool Meets(const JoinedTrack& track, const RangeResult& result) {
    return track.next == result.first &&
           (result.source == 0 || result.sourceRate == track.sourceRate);
}

void Join(JoinedTrack& track, RangeResult& result, int number, int rate, SoundTaker& taker) {
    track.next = result.next;
    if (track.sourceRate == 0) {
        return;
    }
    const std::int64_t end = track.source + result.source;
    const auto share = static_cast<std::size_t>(CeilDiv(end * rate, track.sourceRate) -
                                                CeilDiv(track.source * rate, track.sourceRate));
    const std::int16_t last = result.samples.empty() ? 0 : result.samples.back();
    result.samples.resize(share, last);
    const std::int64_t first = track.position;
    track.source = end;
    track.position += static_cast<std::int64_t>(share);
    track.taken += share;
    taker.take(number, first, std::move(result.samples));
}

// Where a track's stream lies, in its time base.
struct TrackSpan {
    std::int64_t start = 0;
    std::int64_t length = 0;
    AVRational timeBase{1, 1};
};

std::variant<std::vector<TrackSound>, MediaError>
Decode(const std::string& path, const DecodeOptions& options, int ranges, SoundTaker& taker,
       const std::stop_token& stop, ProgressReporter& reporter) {
    auto first = std::make_unique<Input>();
    if (auto error = Open(*first, path, stop, options.track)) {
        return *error;
    }
    const FileIdentity identity = first->file.identity();
    std::vector<TrackSpan> spans;
    std::vector<TrackSound> sounds;
    double seconds = 0;
    bool unknownLength = false;
    for (const Track& track : first->tracks) {
        const AVStream* audio = first->format->streams[track.stream];
        TrackSpan span;
        span.start = audio->start_time == AV_NOPTS_VALUE ? 0 : audio->start_time;
        span.length = audio->duration;
        span.timeBase = audio->time_base;
        if (span.length == AV_NOPTS_VALUE || span.length <= 0) {
            span.length = first->format->duration == AV_NOPTS_VALUE
                              ? 0
                              : av_rescale_q(first->format->duration, kTimeBase, audio->time_base);
        }
        if (const int sourceRate = audio->codecpar->sample_rate;
            sourceRate != 0 && !IsUsableRate(sourceRate)) {
            return Failure(MediaErrorKind::Unreadable, AVERROR_INVALIDDATA);
        }
        seconds = std::max(seconds, static_cast<double>(span.length) * av_q2d(audio->time_base));
        unknownLength = unknownLength || span.length <= 0;
        spans.push_back(span);
        const AVDictionaryEntry* language = av_dict_get(audio->metadata, "language", nullptr, 0);
        TrackSound sound;
        sound.number = track.number;
        // "und" is the tag of a language that nobody gave.
        if (language && std::string_view(language->value) != "und") {
            sound.language = language->value;
        }
        sounds.push_back(std::move(sound));
    }
    // Each open holds the file's whole index (an MP4's is large), and an MP4's index takes a
    // fifth of a second to read: the ranges do not open the file anew. Where the budget lets
    // an open a thread, each range takes one that no other range is reading and seeks in it;
    // where it lets fewer, the ranges share them, each reading its packets ahead from one in
    // turn (reading ahead costs a tenth more of the decoding on two cores; reading through an
    // index a few percent).
    const std::size_t indexBytes = IndexBytes(*first->format);
    const std::size_t opens = std::max<std::size_t>(1, kIndexBudget / indexBytes);
    const std::size_t cores =
        options.threads > 0 ? static_cast<std::size_t>(options.threads) : syncing::UsableCores();
    bool shareOpen = options.sharedOpens > 0 || (options.sharedOpens == 0 && opens < cores);
    const bool keepOpens = options.sharedOpens == 0 && !shareOpen;
    const int threads = static_cast<int>(shareOpen ? cores : std::min(cores, opens));
    // The opens that no range is reading.
    std::mutex keeping;
    std::vector<std::unique_ptr<Input>> kept;
    // The ranges lie on a grid of a fixed length from each track's start, the same on every
    // machine: a decoder started anew at an edge rounds a few samples otherwise than one
    // going on through it, so that ranges that followed the cores moved a few speech frames
    // in a thousand. A minute each: on any number of cores the last ranges leave few threads
    // idle (a two-hour film's 120 on 15 threads), their half second of decoding before each
    // is a percent more, and those read ahead from a shared open hold a megabyte of packets
    // a track (AAC at 160 kb/s). Longer ranges where a header claims more than this many of
    // them (10^12 s would seek thousands of times), as equal shares of the duration.
    constexpr double kRangeSeconds = 60;
    constexpr double kMostRanges = 500;
    bool grid = false;
    if (ranges <= 0) {
        // Clamped as a double: a header may claim more seconds than an int holds, or none.
        const double count = std::ceil(seconds / kRangeSeconds);
        grid = std::isfinite(count) && count <= kMostRanges;
        ranges = !std::isfinite(count) ? 1 : static_cast<int>(std::clamp(count, 1.0, kMostRanges));
    }
    if (unknownLength) {
        ranges = 1;
    }
    shareOpen = shareOpen && ranges > 1;
    // Each range reads through the open of its number modulo their count, so that no single
    // open's reading holds up every thread.
    const std::size_t sharedOpens =
        !shareOpen
            ? 0
            : std::min(options.sharedOpens > 0 ? static_cast<std::size_t>(options.sharedOpens)
                                               : std::min(opens, static_cast<std::size_t>(threads)),
                       static_cast<std::size_t>(ranges));
    std::deque<SharedOpen> shared(sharedOpens);
    std::vector<std::unique_ptr<Input>> sharedInputs(sharedOpens);
    for (std::size_t j = 1; j < sharedOpens; ++j) {
        // Only the first open starts where the first range reads unsought.
        shared[j].firstRead = true;
    }
    if (shareOpen) {
        sharedInputs[0] = std::move(first);
    }

    std::vector<RangePart> parts(static_cast<std::size_t>(ranges));
    reporter.setParts(parts.size());
    // A claimed duration of any size: the edges without overflow (a grid's are at most
    // kMostRanges minutes from the start).
    const auto edge = [&](const TrackSpan& span, int k) {
        if (grid) {
            const AVRational base = span.timeBase;
            const std::int64_t step = av_rescale_q(
                static_cast<std::int64_t>(kRangeSeconds) * AV_TIME_BASE, kTimeBase, base);
            return span.start + std::min(span.length, step * k);
        }
        return span.start + av_rescale_rnd(span.length, k, ranges, AV_ROUND_DOWN);
    };
    // Each range's samples are handed on as soon as those before it are: what is held at once
    // is the ranges being read and those read early, not the film.
    std::mutex joining;
    std::vector<bool> finished(parts.size(), false);
    std::size_t joined = 0;
    std::vector<JoinedTrack> tracks(spans.size());
    bool seamsBroken = false;
    std::atomic<bool> failed{false};
    const auto joinRead = [&](std::size_t part) {
        const std::lock_guard lock(joining);
        finished[part] = true;
        for (; joined < parts.size() && finished[joined] && !failed; ++joined) {
            std::vector<RangeResult>& results = parts[joined].tracks;
            if (parts[joined].error) {
                failed = true;
                return;
            }
            for (std::size_t t = 0; t < tracks.size() && joined > 0; ++t) {
                if (!Meets(tracks[t], results[t])) {
                    seamsBroken = true;
                    failed = true;
                    return;
                }
            }
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                if (joined == 0) {
                    tracks[t].sourceRate = results[t].sourceRate;
                    tracks[t].position = results[t].leadSamples;
                    // Silence kept as a count: a sound stamped 100 hours into the film would
                    // take 6 GB.
                    sounds[t].sound.lead = results[t].leadSamples;
                }
                Join(tracks[t], results[t], sounds[t].number, options.rate, taker);
            }
            results.clear();
        }
    };
    syncing::ForEachIndex(
        parts.size(),
        [&](std::size_t part) {
            const int k = static_cast<int>(part);
            RangePart& result = parts[part];
            const FailOnError failOnError{result, failed};
            const FirstReadDone firstRead(shareOpen && k == 0 ? &shared[0] : nullptr);
            // A range that failed, or two that did not meet, end the read.
            if (failed) {
                return;
            }
            try {
                std::unique_ptr<Input> input;
                // With a shared open, each range's decoders of its own.
                std::vector<Track> sharedTracks;
                SharedOpen* share = shareOpen ? &shared[part % sharedOpens] : nullptr;
                std::unique_ptr<Input>* sharedInput =
                    shareOpen ? &sharedInputs[part % sharedOpens] : nullptr;
                if (shareOpen) {
                    {
                        const std::lock_guard lock(share->lock);
                        if (!*sharedInput) {
                            auto opened = std::make_unique<Input>();
                            if (auto error = Open(*opened, path, stop, options.track, &identity)) {
                                result.error = error;
                                return;
                            }
                            *sharedInput = std::move(opened);
                        }
                    }
                    const Input& open = **sharedInput;
                    for (const Track& track : open.tracks) {
                        Track& own = sharedTracks.emplace_back();
                        own.stream = track.stream;
                        own.number = track.number;
                        if (auto error = OpenDecoder(own, *open.format->streams[own.stream])) {
                            result.error = error;
                            return;
                        }
                    }
                } else if (k == 0) {
                    input = std::move(first);
                } else {
                    if (keepOpens) {
                        const std::lock_guard lock(keeping);
                        if (!kept.empty()) {
                            input = std::move(kept.back());
                            kept.pop_back();
                        }
                    }
                    if (input) {
                        // Decoders as new as an open's own.
                        if (auto error = OpenDecoders(*input)) {
                            result.error = error;
                            return;
                        }
                    } else {
                        input = std::make_unique<Input>();
                        if (auto error = Open(*input, path, stop, options.track, &identity)) {
                            result.error = error;
                            return;
                        }
                    }
                }
                Input& read = shareOpen ? **sharedInput : *input;
                std::vector<Track>& readTracks = shareOpen ? sharedTracks : input->tracks;
                if (readTracks.size() != spans.size()) {
                    result.error = MediaError{MediaErrorKind::ChangedWhileRead, 0, {}};
                    return;
                }
                {
                    std::vector<std::unique_ptr<RangeDecoder>> decoders;
                    for (std::size_t t = 0; t < spans.size(); ++t) {
                        const std::int64_t from = edge(spans[t], k);
                        const std::int64_t end = edge(spans[t], k + 1);
                        const std::int64_t to =
                            k + 1 == ranges ? std::numeric_limits<std::int64_t>::max() : end;
                        decoders.push_back(std::make_unique<RangeDecoder>(
                            read, readTracks[t], options.rate, from, to, end, k > 0, part,
                            t == 0 ? &reporter : nullptr));
                    }
                    result.error = ReadRange(read, decoders, k > 0, stop, share, part);
                    for (const auto& decoder : decoders) {
                        result.tracks.push_back(decoder->take());
                    }
                }
                if (keepOpens && input && !result.error) {
                    const std::lock_guard lock(keeping);
                    kept.push_back(std::move(input));
                }
                input.reset();
                sharedTracks.clear();
                // Once a large block is freed, glibc keeps up to twice its size free in each
                // thread's heap: an MP4's index, freed with each range's input, would leave
                // 20 MB in every decoding thread's heap. Given back now, where an index is
                // that large (a trim costs 5% of the time of a two-hour MKV's ranges), or
                // where several tracks' decoders were freed (a two-hour MKV of two tracks:
                // 319 MB at the peak without, 290 MB with). Not where the opens are kept, which
                // free no index, and whose minute-long ranges would trim 120 times (half as
                // long again on twelve cores).
                if (!shareOpen && !keepOpens && (indexBytes >= kTrimIndex || spans.size() > 1)) {
                    malloc_trim(0);
                }
                joinRead(part);
            } catch (const std::bad_alloc&) {
                result.error = Failure(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM));
            }
        },
        static_cast<std::size_t>(threads));
    if (stop.stop_requested()) {
        return MediaError{MediaErrorKind::Cancelled, 0, {}};
    }
    if (auto error = FirstError(parts)) {
        return *error;
    }
    if (seamsBroken) {
        // The file's timestamps did not let the ranges meet (a seek that lands on estimated
        // times, as in some MP3s): read it once from the start instead.
        parts.clear();
        sounds.clear();
        kept.clear();
        taker.restart();
        return Decode(path, options, 1, taker, stop, reporter);
    }
    // A film cut short after its header may claim hours of sound and hold none: that is a
    // sound that cannot be read, not a silent one. A track of no sample is left out.
    for (std::size_t t = tracks.size(); t-- > 0;) {
        if (tracks[t].taken == 0) {
            sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(t));
        }
    }
    if (sounds.empty()) {
        return MediaError{MediaErrorKind::Unreadable, AVERROR_INVALIDDATA, "no sample decoded"};
    }
    for (auto& sound : sounds) {
        sound.sound.rate = options.rate;
    }
    return sounds;
}

// Keeps every track's sound whole.
class KeepAll final : public SoundTaker {
public:
    void restart() override { m_blocks.clear(); }
    void take(int number, std::int64_t, SampleChunks samples) override {
        m_blocks[number].push_back(std::move(samples));
    }
    std::vector<SampleChunks> blocksOf(int number) { return std::move(m_blocks[number]); }

private:
    std::map<int, std::vector<SampleChunks>> m_blocks;
};

std::variant<std::vector<TrackSound>, MediaError>
Read(const std::string& path, const DecodeOptions& options, SoundTaker& taker,
     const std::stop_token& stop, const std::function<void(double)>& progress) {
    // FFmpeg's own log lines ("File ended prematurely", ...) are not for the user's terminal:
    // what went wrong comes back as a value.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        av_log_set_level(AV_LOG_QUIET);
        // Blocks of 128 KiB and more straight from the system and back to it when freed:
        // glibc would otherwise raise that size to the largest block freed (an open's index,
        // 24 MB) and keep that much free at the top of each thread's heap, where no trim
        // reaches (a three-hour M4A: 150 MB resident when its speech is decided, 62 with).
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    });
    ProgressReporter reporter(progress, 0.0, 1.0);
    try {
        return Decode(path, options, options.ranges, taker, stop, reporter);
    } catch (const std::bad_alloc&) {
        return MediaError{MediaErrorKind::OutOfMemory, AVERROR(ENOMEM), "out of memory"};
    }
}

} // namespace

std::variant<std::vector<TrackSound>, MediaError>
DecodeTracks(const std::string& path, const DecodeOptions& options, std::stop_token stop,
             const std::function<void(double)>& progress) {
    KeepAll keep;
    auto decoded = Read(path, options, keep, stop, progress);
    if (auto* sounds = std::get_if<std::vector<TrackSound>>(&decoded)) {
        for (auto& sound : *sounds) {
            sound.sound.blocks = keep.blocksOf(sound.number);
        }
    }
    return decoded;
}

std::variant<std::vector<TrackSound>, MediaError>
StreamTracks(const std::string& path, const DecodeOptions& options, SoundTaker& taker,
             std::stop_token stop, const std::function<void(double)>& progress) {
    return Read(path, options, taker, stop, progress);
}

std::variant<MonoSound, MediaError> DecodeMono(const std::string& path,
                                               const DecodeOptions& options, std::stop_token stop,
                                               const std::function<void(double)>& progress) {
    auto decoded = DecodeTracks(path, options, std::move(stop), progress);
    if (auto* error = std::get_if<MediaError>(&decoded)) {
        return std::move(*error);
    }
    return std::move(std::get<std::vector<TrackSound>>(decoded).front().sound);
}

} // namespace media
