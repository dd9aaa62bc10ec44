// SPDX-License-Identifier: GPL-3.0-or-later
// The timing map that puts a subtitle's cues where a film's speech is: an offset, a rate
// (a frame-rate pair or any other) and cuts where the offset jumps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "sync/coverage_frames.h"
#include "timing/cue_times.h"
#include "timing/timing_map.h"

namespace syncing {

struct Alignment {
    timing::TimingMap map;
    // How far the whole map's match (less what its cuts cost) stands above those of the
    // subtitle shifted at random, in robust standard deviations.
    double confidence = 0;
    double offsetMs = 0; // new - old at the first cue
    double rate = 1;     // of the first segment
    // (from, to) frames per second when the rate is from / to of a common pair.
    std::optional<std::pair<double, double>> frameRates;
    int cuts = 0;
};

enum class AlignFailure {
    NoCues,       // no cue with a duration
    NoSpeech,     // next to no speech frame, or nothing but speech
    NotConfident, // no placement clearly better than chance: another film, noise
};

// speech: one frame per kFrameMs from time 0, nonzero for speech (from a film's sound, or
// CoverageFrames of a correctly timed subtitle). cues: the subtitle to move, any order.
std::variant<Alignment, AlignFailure> Align(std::span<const std::uint8_t> speech,
                                            std::span<const timing::CueTime> cues);

} // namespace syncing
