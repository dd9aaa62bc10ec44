// SPDX-License-Identifier: GPL-3.0-or-later
// Offsets tried for a set of cues, and the score of the cues at each of them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sync/speech_track.h"
#include "timing/cue_times.h"

namespace syncing {

// first, first + step, ... (count offsets, milliseconds); step is a whole number of frames.
struct OffsetGrid {
    double first = 0;
    double step = kFrameMs;
    std::size_t count = 1;

    double at(std::size_t k) const { return first + step * static_cast<double>(k); }
    std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(step / kFrameMs); }
    // count offsets step apart around centre, reaching at least reach on either side.
    static OffsetGrid Around(double centre, double reach, double step);
};

// Of grid's offsets those that no other grid of the same step and as many offsets or more
// holds; none when no offset is left.
std::optional<OffsetGrid> Beyond(OffsetGrid grid, std::span<const OffsetGrid> others);

// Where the start and end of a cue fall, in frames, at the grid's first offset.
struct CueFrames {
    std::ptrdiff_t start;
    std::ptrdiff_t end;
};
CueFrames FramesAt(const timing::CueTime& cue, double rate, double offset);

// For every offset of the grid, the sum of the cues' scores at new = old * rate + offset.
std::vector<double> GridScores(const SpeechTrack& track, std::span<const timing::CueTime> cues,
                               double rate, const OffsetGrid& grid);

} // namespace syncing
