// SPDX-License-Identifier: GPL-3.0-or-later
// Where a subtitle's offset jumps: the cues split into runs that each keep one offset, found
// by a dynamic programme that pays a penalty for every split.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "sync/offset_grid.h"
#include "sync/speech_onsets.h"
#include "sync/speech_track.h"
#include "timing/cue_times.h"

namespace syncing {

struct Segment {
    std::size_t firstCue = 0;
    double offset = 0;
};

struct Cuts {
    std::vector<Segment> segments; // by first cue; the first one starts at cue 0
    double objective = 0;          // the cues' scores less the penalties
};

// cues sorted by start, not empty; each run's offset is one of the grids' (not empty, with
// offsets of their own: a wide reach where one placement matches, and beside it the few other
// placements that match well, as a long advert break gives). onsets: of the same speech as
// track, to place each cut by.
Cuts FindCuts(const SpeechTrack& track, const SpeechOnsets& onsets,
              std::span<const timing::CueTime> cues, double rate, std::span<const OffsetGrid> grids,
              double penalty);

} // namespace syncing
