// SPDX-License-Identifier: GPL-3.0-or-later
// The audio tracks of a media file, each down-mixed to mono and resampled to a low rate,
// decoded in parallel over time ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "media/media_error.h"

namespace media {

// Samples in chunks of a fixed size: growing never copies them nor asks for room that a
// header's claimed duration would need.
class SampleChunks {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::int16_t back() const;
    // May throw std::bad_alloc.
    void append(const std::int16_t* samples, std::size_t count);
    // To count samples: cut, or padded with value.
    void resize(std::size_t count, std::int16_t value);
    // The samples [from, from + count) into out.
    void copyTo(std::size_t from, std::size_t count, float* out) const;
    void appendTo(std::vector<std::int16_t>& all) const;

private:
    // About a minute at 8 kHz; 1 MB, so that no huge page can make a chunk's unwritten part
    // resident.
    static constexpr std::size_t kChunk = std::size_t(1) << 19;
    struct Unmap {
        void operator()(std::int16_t* chunk) const;
    };
    using Chunk = std::unique_ptr<std::int16_t, Unmap>;
    // The list of chunks in pages from the system too (see append).
    struct ListPages {
        using value_type = Chunk;
        template <typename Other> struct rebind { using other = ListPages; };
        Chunk* allocate(std::size_t count);
        void deallocate(Chunk* list, std::size_t count);
        bool operator==(const ListPages&) const = default;
    };

    std::vector<Chunk, ListPages> m_chunks;
    std::size_t m_size = 0;
};

// The signal in pieces, one per time range, in order, after lead samples of silence before the
// sound starts (a film's sound may start hours after its time 0): the lead is not stored. A
// lead below 0 says that the first -lead samples stored lie before the film's time 0 (an
// encoder's priming, where the muxer moved the film later to make room for it).
struct MonoSound {
    int rate = 0;
    std::int64_t lead = 0;
    std::vector<SampleChunks> blocks;

    // The samples stored, the lead left out.
    std::size_t size() const;
    // The samples [first, first + out.size()) from the film's time 0 into out, zero outside the
    // signal.
    void copy(std::int64_t first, std::vector<float>& out) const;
    // The samples stored, the lead left out.
    std::vector<std::int16_t> joined() const;
};

// Which audio tracks a decode reads: the one a player would choose, every one, or the N-th
// (from 1).
inline constexpr int kDefaultTrack = 0;
inline constexpr int kEveryTrack = -1;

struct DecodeOptions {
    int rate = 8000;
    int track = kDefaultTrack;
    int threads = 0; // 0: every core this process may use
    // 0: ranges of a minute from each track's start, the same whatever the threads; else that
    // many equal shares of the duration.
    int ranges = 0;
    // Opens of the file that the ranges share, each range reading its packets ahead through
    // one in turn: 0, as many as the index lets where it lets fewer than one a thread (an
    // MP4's on many cores), and otherwise none, each range seeking in an open that no other
    // range is reading; -1: none, each range opening the file anew.
    int sharedOpens = 0;
};

struct TrackSound {
    int number = 0;       // among the file's audio tracks, from 1
    std::string language; // the track's tag (ISO 639-2, "eng"), or empty
    MonoSound sound;
};

// The tracks that options.track asks for, in their order in the file, all from one read of it
// (a decoder per track, the same ranges); a track of no sample is left out. A track number
// past the file's last is NoSuchTrack, its code the number of audio tracks. path is taken as
// bytes, as the system takes it. progress(fraction) is called from any thread, never
// concurrently, with a fraction that only grows.
std::variant<std::vector<TrackSound>, MediaError>
DecodeTracks(const std::string& path, const DecodeOptions& options, std::stop_token stop,
             const std::function<void(double)>& progress);

// Takes each track's sound as the ranges are joined, so that the whole of it need not be held:
// a track's samples come in the film's order, from one thread at a time.
class SoundTaker {
public:
    virtual ~SoundTaker() = default;
    // What was taken is void: the file is read again from its start, as one range.
    virtual void restart() = 0;
    // The next samples of the track of that number; first is where the first of them lies
    // from the film's time 0 (the first call's: the sound's lead).
    virtual void take(int number, std::int64_t first, SampleChunks samples) = 0;
};

// As DecodeTracks, each track's samples given to taker as soon as the ranges before them are
// read, not kept: the tracks returned hold their rate and lead but no samples.
std::variant<std::vector<TrackSound>, MediaError>
StreamTracks(const std::string& path, const DecodeOptions& options, SoundTaker& taker,
             std::stop_token stop, const std::function<void(double)>& progress);

// The first of the tracks that DecodeTracks gives.
std::variant<MonoSound, MediaError> DecodeMono(const std::string& path,
                                               const DecodeOptions& options, std::stop_token stop,
                                               const std::function<void(double)>& progress);

} // namespace media
