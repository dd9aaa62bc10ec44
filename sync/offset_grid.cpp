// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/offset_grid.h"

#include <cmath>

namespace syncing {

// Works out evenly spaced offsets to try for a subtitle, and how well its cues score at each of
// them. A grid built around a centre can first be cut by Beyond to what other grids leave over.
// GridScores then places each cue once, at the grid's first offset, and reaches the other offsets
// by moving whole frames.
OffsetGrid OffsetGrid::Around(double centre, double reach, double step) {
    const auto half = static_cast<std::size_t>(std::ceil(reach / step));
    return {centre - step * static_cast<double>(half), step, 2 * half + 1};
}

std::optional<OffsetGrid> Beyond(OffsetGrid grid, std::span<const OffsetGrid> others) {
    for (const OffsetGrid& other : others) {
        const double last = grid.at(grid.count - 1);
        const double otherLast = other.at(other.count - 1);
        if (otherLast < grid.first || other.first > last) {
            continue;
        }
        // As wide or wider: it holds one end of the grid, or all of it.
        if (other.first <= grid.first) {
            // Counts the offsets up to and including the other's last: from 0 in steps of 20, with
            // the other ending at 50, floor(2.5) + 1 = 3 go (0, 20, 40) and the grid starts at 60.
            const auto held =
                static_cast<std::size_t>(std::floor((otherLast - grid.first) / grid.step)) + 1;
            if (held >= grid.count) {
                return std::nullopt;
            }
            grid.first = grid.at(held);
            grid.count -= held;
        } else {
            // Keeps the offsets strictly below the other's first, at least one here: 50 keeps 0,
            // 20 and 40, while 40 keeps only 0 and 20.
            grid.count =
                static_cast<std::size_t>(std::ceil((other.first - grid.first) / grid.step));
        }
    }
    return grid;
}

CueFrames FramesAt(const timing::CueTime& cue, double rate, double offset) {
    return {SpeechTrack::FrameAt(cue.start * rate + offset),
            SpeechTrack::FrameAt(cue.end * rate + offset)};
}

std::vector<double> GridScores(const SpeechTrack& track, std::span<const timing::CueTime> cues,
                               double rate, const OffsetGrid& grid) {
    std::vector<double> scores(grid.count, 0.0);
    const std::ptrdiff_t stride = grid.stride();
    for (const auto& cue : cues) {
        const CueFrames frames = FramesAt(cue, rate, grid.first);
        for (std::size_t k = 0; k < grid.count; ++k) {
            // Start and end move together, so a cue keeps its length in frames at every offset.
            const std::ptrdiff_t shift = stride * static_cast<std::ptrdiff_t>(k);
            scores[k] += track.frameScore(frames.start + shift, frames.end + shift);
        }
    }
    return scores;
}

} // namespace syncing
