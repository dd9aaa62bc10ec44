// SPDX-License-Identifier: GPL-3.0-or-later
// The speech frames of a film or sound file.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "media/film_speech.h"
#include "media/media_error.h"
#include "media/mono_sound.h"
#include "sync/speech_detector.h"

namespace media {

// Reads every audio track of any file FFmpeg reads (track 0), or only its track-th (from 1),
// in one read of the file (path as bytes), each down-mixed and
// resampled to 8 kHz, decoded in parallel over time ranges of a minute on every core this
// process may use (the same samples on any number of them), and finds
// where someone speaks in each from where its sound starts, in the file's order; a track past
// the last is NoSuchTrack. progress(fraction) may be called from any
// thread, never concurrently, with a fraction that only grows; a stop request ends the work soon
// (Cancelled). The file is only read.
std::variant<std::vector<FilmSpeech>, MediaError>
ReadSpeech(const std::string& path, int track, std::stop_token stop,
           const std::function<void(double)>& progress);

// The levels of one track's frames, before the decision.
struct TrackBands {
    int number = 0; // among the film's audio tracks, from 1
    std::string language;
    std::int64_t firstFrame = 0; // as FilmSpeech's
    double durationMs = 0;
    std::vector<syncing::FrameBands> bands;
};

// The first step of ReadSpeech with the decode's own options (its tracks, threads and ranges):
// each track's frames measured as the decode hands its samples on, which it holds no longer.
std::variant<std::vector<TrackBands>, MediaError>
ReadBands(const std::string& path, const DecodeOptions& options, std::stop_token stop,
          const std::function<void(double)>& progress);

// As above, with the decode's own options.
std::variant<std::vector<FilmSpeech>, MediaError>
ReadSpeech(const std::string& path, const DecodeOptions& options, std::stop_token stop,
           const std::function<void(double)>& progress);

} // namespace media
