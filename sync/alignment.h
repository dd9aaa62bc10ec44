// SPDX-License-Identifier: GPL-3.0-or-later
// The timing map that puts a subtitle's cues where a film's speech is: an offset, a rate
// (a frame-rate pair or any other) and cuts where the offset jumps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "sync/coverage_frames.h"
#include "timing/cue_times.h"
#include "timing/timing_map.h"

namespace syncing {

// A run's offset is taken from the starts of speech, whatever the subtitler's lead (from the
// first syllable to half a second before it), with the earliest starts put where the detector
// marks a voice that begins as its cue goes up. It reaches back over a voice's first breath,
// so that mark is a little early on the whole: measured on the real-sound bench's films.
constexpr double kDetectorDelayMs = -10;

struct Alignment {
    timing::TimingMap map;
    // How far the whole map's match (less what its cuts cost) stands above those of the
    // subtitle shifted at random, in robust standard deviations.
    double confidence = 0;
    // The share of cues whose voices start within one band of kStartsBandMs after where the
    // map puts them, the band that holds the most: how closely the speech follows the cues'
    // starts, whatever the voices' lengths.
    double startsAgreement = 0;
    // Runs of cues between cuts that matched no better than chance: they were not moved on
    // their own but follow the run before (the first ones, the run after).
    int following = 0;
    double offsetMs = 0; // new - old at the first cue
    double rate = 1;     // of the first segment
    // (from, to) frames per second when the rate is from / to of a common pair.
    std::optional<std::pair<double, double>> frameRates;
    int cuts = 0;
    // The speech frames (one per kFrameMs, the first at frame speechFirstFrame of the film) it
    // was found against, for a picture of it; filled by the sync job, not by Align.
    std::vector<std::uint8_t> speech;
    std::int64_t speechFirstFrame = 0;
};

enum class AlignFailure {
    NoCues,       // no cue with a duration
    NoSpeech,     // next to no speech frame, or nothing but speech
    NotConfident, // no placement clearly better than chance: another film, noise
    TooShort,     // too few cues, or too short a film, for any placement to stand out
    Cancelled,    // stop was requested
};

// What the speech frames were taken from: a voice begins a little after its cue goes up, a
// correct subtitle's cue exactly where the same line's cue does.
enum class SpeechSource {
    Sound,    // a speech detector on a film's sound
    Subtitle, // CoverageFrames of a correctly timed subtitle
};

// The confidence from which a match is called clear rather than doubtful: less is above
// chance, but not by far. Another film's subtitle stays under 10 (refused); the right one
// reaches 20-34 on the real bench's films (the least with a quarter of its cues missing, or
// music as loud as the voices), 60-75 on the align bench's.
inline constexpr double kClearConfidence = 15;

// How far a subtitler's leads spread, from the first syllable to a lead-in.
inline constexpr double kStartsBandMs = 200;

// Of two maps of the same cues on two sound tracks of one film, whether a's speech follows
// the cues better than b's. Where both match clearly, the track whose voices start where the
// cues go up: a dub follows the original's lines but starts each early or late of its cue,
// and its voices may cover the cues as well or better. Otherwise the more confident map.
bool FollowsBetter(const Alignment& a, const Alignment& b);

// speech: one frame per kFrameMs from time 0, nonzero for speech. cues: the subtitle to move,
// any order. A stop request is looked at between the phases of the work.
std::variant<Alignment, AlignFailure> Align(std::span<const std::uint8_t> speech,
                                            std::span<const timing::CueTime> cues,
                                            SpeechSource source, std::stop_token stop = {});

} // namespace syncing
