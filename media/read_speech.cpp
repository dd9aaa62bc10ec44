// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/read_speech.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <malloc.h>

#include "media/mono_sound.h"
#include "sync/parallel.h"
#include "sync/speech_detector.h"

namespace media {

namespace {

// Decoding is most of the work; measuring the frames goes along with it, deciding comes after.
constexpr double kDecodeShare = 0.9;

// The frames measured at a time, wherever a thread is free.
constexpr std::int64_t kPieceFrames = 1000;

// Frames [from, to) of one track, with the samples their windows reach.
struct Piece {
    std::shared_ptr<const MonoSound> sound;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::vector<syncing::FrameBands> bands;
};

// One track's frames as its sound comes.
struct TrackFrames {
    int number = 0;
    std::int64_t firstFrame = 0;
    std::int64_t nextFrame = 0; // the first frame no piece has
    std::int64_t end = 0;       // of the sound taken so far, from the film's time 0
    // The sound's last samples, which the windows of the frames still to come reach back to
    // (zeros before the sound).
    std::vector<std::int16_t> tail;
    std::deque<Piece> pieces;
};

// Measures each track's frames on threads of its own as the decode hands the samples on, and
// lets go of the samples once their frames are measured: a two-hour film's two tracks would
// hold 230 MB of samples at the end of the decode, a few ranges' worth this way. Each frame is
// measured on the same samples as from the whole sound.
class SpeechTaker final : public SoundTaker {
public:
    SpeechTaker(int rate, std::stop_token stop) : m_rate(rate), m_stop(std::move(stop)) {
        try {
            for (std::size_t t = 0; t < syncing::UsableCores(); ++t) {
                m_workers.emplace_back([this] { work(); });
            }
        } catch (const std::exception&) {
            // No more threads may be made: the pieces wait for finish().
        }
    }
    ~SpeechTaker() override {
        m_abandoned = true;
        close();
    }
    SpeechTaker(const SpeechTaker&) = delete;
    SpeechTaker& operator=(const SpeechTaker&) = delete;

    void restart() override {
        std::unique_lock lock(m_lock);
        m_queue.clear();
        m_idle.wait(lock, [&] { return m_busy == 0; });
        m_tracks.clear();
    }

    void take(int number, std::int64_t first, SampleChunks samples) override {
        TrackFrames& track = trackOf(number, first);
        const std::int64_t end = track.end + static_cast<std::int64_t>(samples.size());
        // The frames whose windows end in these samples; the window of the next one reaches
        // past them.
        const std::int64_t last = FloorDiv(end - syncing::kWindowSamples - syncing::WindowStart(0),
                                           syncing::kFrameSamples);
        auto sound = tailSound(track);
        sound->blocks.push_back(std::move(samples));
        std::vector<float> tail(syncing::kWindowSamples);
        sound->copy(end - syncing::kWindowSamples, tail);
        std::transform(tail.begin(), tail.end(), track.tail.begin(),
                       [](float sample) { return static_cast<std::int16_t>(sample); });
        track.end = end;
        add(track, std::move(sound), std::max(track.nextFrame, last + 1));
    }

    // After the decode: the levels of the track's frames, or none where the work was stopped.
    std::optional<TrackBands> bandsOf(const TrackSound& sound) {
        TrackFrames* track = nullptr;
        for (auto& frames : m_tracks) {
            track = frames.number == sound.number ? &frames : track;
        }
        if (!track) {
            return std::nullopt;
        }
        TrackBands bands;
        bands.number = sound.number;
        bands.language = sound.language;
        bands.firstFrame = track->firstFrame;
        bands.durationMs = static_cast<double>(track->end) * 1000.0 / m_rate;
        std::size_t count = 0;
        for (const Piece& piece : track->pieces) {
            count += piece.bands.size();
        }
        bands.bands.reserve(count);
        for (const Piece& piece : track->pieces) {
            bands.bands.insert(bands.bands.end(), piece.bands.begin(), piece.bands.end());
        }
        track->pieces.clear();
        return bands;
    }

    // The frames past the last samples' (their windows reach past the sound's end); then
    // every piece measured. False where the work was stopped or out of memory.
    bool finish() {
        {
            const std::lock_guard lock(m_lock);
            for (auto& track : m_tracks) {
                auto sound = tailSound(track);
                const std::int64_t frames = std::max<std::int64_t>(
                    0, (track.end + syncing::kFrameSamples - 1) / syncing::kFrameSamples -
                           track.firstFrame);
                addLocked(track, std::move(sound), track.firstFrame + frames);
            }
        }
        close();
        return !m_stop.stop_requested() && !m_outOfMemory;
    }

private:
    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
        return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
    }

    // The track's last samples taken, as a sound of their own placed where they lie.
    std::shared_ptr<MonoSound> tailSound(const TrackFrames& track) const {
        auto sound = std::make_shared<MonoSound>();
        sound->rate = m_rate;
        sound->lead = track.end - syncing::kWindowSamples;
        sound->blocks.resize(1);
        sound->blocks[0].append(track.tail.data(), track.tail.size());
        return sound;
    }

    TrackFrames& trackOf(int number, std::int64_t first) {
        for (auto& track : m_tracks) {
            if (track.number == number) {
                return track;
            }
        }
        TrackFrames& track = m_tracks.emplace_back();
        track.number = number;
        // The frames whose windows lie wholly in the lead's silence are left out; the rest
        // are measured as if the lead were stored.
        track.firstFrame =
            std::max<std::int64_t>(0, (first - syncing::kWindowSamples) / syncing::kFrameSamples);
        track.nextFrame = track.firstFrame;
        track.end = first;
        track.tail.assign(syncing::kWindowSamples, 0);
        return track;
    }

    void add(TrackFrames& track, std::shared_ptr<const MonoSound> sound, std::int64_t to) {
        {
            const std::lock_guard lock(m_lock);
            addLocked(track, std::move(sound), to);
        }
        m_ready.notify_all();
    }

    void addLocked(TrackFrames& track, const std::shared_ptr<const MonoSound>& sound,
                   std::int64_t to) {
        while (track.nextFrame < to) {
            Piece& piece = track.pieces.emplace_back();
            piece.sound = sound;
            piece.from = track.nextFrame;
            piece.to = std::min(to, track.nextFrame + kPieceFrames);
            m_queue.push_back(&piece);
            track.nextFrame = piece.to;
        }
    }

    void close() {
        {
            const std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_ready.notify_all();
        work();
        m_workers.clear();
    }

    void work() {
        syncing::BandMeter meter;
        std::vector<float> window;
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(m_lock);
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty()) {
                    return;
                }
                piece = m_queue.front();
                m_queue.pop_front();
                ++m_busy;
            }
            if (!m_stop.stop_requested() && !m_outOfMemory && !m_abandoned) {
                try {
                    measure(*piece, meter, window);
                } catch (const std::bad_alloc&) {
                    m_outOfMemory = true;
                }
            }
            piece->sound.reset();
            {
                const std::lock_guard lock(m_lock);
                --m_busy;
            }
            m_idle.notify_all();
        }
    }

    static void measure(Piece& piece, syncing::BandMeter& meter, std::vector<float>& window) {
        // One copy of the piece's samples and its windows' overhang.
        const std::int64_t from = syncing::WindowStart(piece.from);
        window.resize(static_cast<std::size_t>(syncing::WindowStart(piece.to) - from +
                                               syncing::kWindowSamples));
        piece.sound->copy(from, window);
        piece.bands.resize(static_cast<std::size_t>(piece.to - piece.from));
        for (std::int64_t f = piece.from; f < piece.to; ++f) {
            piece.bands[static_cast<std::size_t>(f - piece.from)] =
                meter.measure(std::span<const float>(window).subspan(
                    static_cast<std::size_t>(syncing::WindowStart(f) - from),
                    syncing::kWindowSamples));
        }
    }

    int m_rate;
    std::stop_token m_stop;
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::condition_variable m_idle;
    std::deque<Piece*> m_queue;
    std::size_t m_busy = 0;
    bool m_closing = false;
    std::atomic<bool> m_outOfMemory{false};
    // Nothing will be asked of what is left (the decode failed): not measured.
    std::atomic<bool> m_abandoned{false};
    std::deque<TrackFrames> m_tracks;
    std::vector<std::jthread> m_workers;
};

} // namespace

std::variant<std::vector<TrackBands>, MediaError>
ReadBands(const std::string& path, const DecodeOptions& options, std::stop_token stop,
          const std::function<void(double)>& progress) {
    try {
        SpeechTaker taker(options.rate, stop);
        auto decoded = StreamTracks(path, options, taker, stop, progress);
        if (auto* error = std::get_if<MediaError>(&decoded)) {
            return *error;
        }
        if (!taker.finish()) {
            return MediaError{stop.stop_requested() ? MediaErrorKind::Cancelled
                                                    : MediaErrorKind::OutOfMemory,
                              0,
                              {}};
        }
        std::vector<TrackBands> tracks;
        for (const auto& sound : std::get<std::vector<TrackSound>>(decoded)) {
            auto bands = taker.bandsOf(sound);
            if (!bands) {
                return MediaError{MediaErrorKind::Cancelled, 0, {}};
            }
            tracks.push_back(std::move(*bands));
        }
        return tracks;
    } catch (const std::bad_alloc&) {
        return MediaError{MediaErrorKind::OutOfMemory, 0, {}};
    }
}

std::variant<std::vector<FilmSpeech>, MediaError>
ReadSpeech(const std::string& path, const DecodeOptions& options, std::stop_token stop,
           const std::function<void(double)>& progress) {
    try {
        auto read = ReadBands(path, options, stop, [&](double fraction) {
            if (progress) {
                progress(fraction * kDecodeShare);
            }
        });
        if (auto* error = std::get_if<MediaError>(&read)) {
            return *error;
        }
        auto& measured = std::get<std::vector<TrackBands>>(read);
        // The pieces' bands and the decoders lay spread over every thread's heap: given back
        // before the decision takes its own.
        malloc_trim(0);
        std::vector<FilmSpeech> tracks;
        for (std::size_t t = 0; t < measured.size(); ++t) {
            if (stop.stop_requested()) {
                return MediaError{MediaErrorKind::Cancelled, 0, {}};
            }
            FilmSpeech speech;
            speech.frames = syncing::DecideSpeech(measured[t].bands);
            measured[t].bands = {};
            speech.firstFrame = measured[t].firstFrame;
            speech.durationMs = measured[t].durationMs;
            speech.track = measured[t].number;
            speech.language = std::move(measured[t].language);
            tracks.push_back(std::move(speech));
            if (progress) {
                progress(kDecodeShare + (1.0 - kDecodeShare) * static_cast<double>(t + 1) /
                                            static_cast<double>(measured.size()));
            }
        }
        if (progress) {
            progress(1.0);
        }
        return tracks;
    } catch (const std::bad_alloc&) {
        return MediaError{MediaErrorKind::OutOfMemory, 0, {}};
    }
}

std::variant<std::vector<FilmSpeech>, MediaError>
ReadSpeech(const std::string& path, int track, std::stop_token stop,
           const std::function<void(double)>& progress) {
    DecodeOptions options;
    options.rate = syncing::kSpeechRate;
    options.track = track > 0 ? track : kEveryTrack;
    return ReadSpeech(path, options, std::move(stop), progress);
}

} // namespace media
