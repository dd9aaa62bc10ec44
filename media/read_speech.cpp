// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/read_speech.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "media/mono_sound.h"
#include "media/progress_reporter.h"
#include "sync/parallel.h"
#include "sync/speech_detector.h"

namespace media {

namespace {

// Decoding is most of the work; measuring the frames the rest.
constexpr double kDecodeShare = 0.9;

// The speech frames of one track's sound, measured on every core.
std::optional<FilmSpeech> SpeechOf(MonoSound& sound, const std::stop_token& stop,
                                   ProgressReporter& reporter) {
    // The frames whose windows lie wholly in the lead's silence are left out; the rest are
    // measured as if the lead were stored.
    const std::int64_t total = sound.lead + static_cast<std::int64_t>(sound.size());
    const std::int64_t firstFrame =
        std::max<std::int64_t>(0, (sound.lead - syncing::kWindowSamples) / syncing::kFrameSamples);
    const std::int64_t frameCount = std::max<std::int64_t>(
        0, (total + syncing::kFrameSamples - 1) / syncing::kFrameSamples - firstFrame);
    std::vector<syncing::FrameBands> bands(static_cast<std::size_t>(frameCount));
    // The frames in chunks, each measured wherever a thread is free.
    constexpr std::int64_t kChunk = 1000;
    const std::int64_t chunks = (frameCount + kChunk - 1) / kChunk;
    reporter.setParts(static_cast<std::size_t>(chunks));
    std::atomic<std::int64_t> next{0};
    const auto work = [&] {
        syncing::BandMeter meter;
        std::vector<float> window;
        for (std::int64_t chunk = next++; chunk < chunks; chunk = next++) {
            if (stop.stop_requested()) {
                return;
            }
            const std::int64_t last = std::min(frameCount, (chunk + 1) * kChunk);
            // One copy of the chunk's samples and its windows' overhang.
            const std::int64_t first = chunk * kChunk;
            const std::int64_t from = syncing::WindowStart(firstFrame + first);
            window.resize(static_cast<std::size_t>(syncing::WindowStart(firstFrame + last) - from +
                                                   syncing::kWindowSamples));
            sound.copy(from, window);
            for (std::int64_t f = first; f < last; ++f) {
                bands[static_cast<std::size_t>(f)] =
                    meter.measure(std::span<const float>(window).subspan(
                        static_cast<std::size_t>(syncing::WindowStart(firstFrame + f) - from),
                        syncing::kWindowSamples));
            }
            reporter.report(static_cast<std::size_t>(chunk), 1.0);
        }
    };
    // Each worker (with a meter of its own) takes the next chunk until none is left.
    const auto workers =
        std::clamp<std::size_t>(static_cast<std::size_t>(chunks), 1, syncing::UsableCores());
    syncing::ForEachIndex(workers, [&](std::size_t) { work(); });
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    FilmSpeech speech;
    speech.firstFrame = firstFrame;
    speech.durationMs = static_cast<double>(total) * 1000.0 / sound.rate;
    sound = MonoSound{}; // the samples are no longer needed: free them before deciding
    speech.frames = syncing::DecideSpeech(bands);
    return speech;
}

} // namespace

std::variant<std::vector<FilmSpeech>, MediaError>
ReadSpeech(const std::string& path, int track, std::stop_token stop,
           const std::function<void(double)>& progress) {
    try {
        DecodeOptions options;
        options.rate = syncing::kSpeechRate;
        options.track = track > 0 ? track : kEveryTrack;
        auto decoded = DecodeTracks(path, options, stop, [&](double fraction) {
            if (progress) {
                progress(fraction * kDecodeShare);
            }
        });
        if (auto* error = std::get_if<MediaError>(&decoded)) {
            return *error;
        }
        auto& sounds = std::get<std::vector<TrackSound>>(decoded);
        std::vector<FilmSpeech> tracks;
        for (std::size_t t = 0; t < sounds.size(); ++t) {
            // The tracks share the measuring's part of the progress.
            const double step = (1.0 - kDecodeShare) / static_cast<double>(sounds.size());
            ProgressReporter reporter(progress, kDecodeShare + step * static_cast<double>(t),
                                      kDecodeShare + step * static_cast<double>(t + 1));
            auto speech = SpeechOf(sounds[t].sound, stop, reporter);
            if (!speech) {
                return MediaError{MediaErrorKind::Cancelled, 0, {}};
            }
            speech->track = sounds[t].number;
            speech->language = std::move(sounds[t].language);
            tracks.push_back(std::move(*speech));
        }
        if (progress) {
            progress(1.0);
        }
        return tracks;
    } catch (const std::bad_alloc&) {
        return MediaError{MediaErrorKind::OutOfMemory, 0, {}};
    }
}

} // namespace media
