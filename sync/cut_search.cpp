// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/cut_search.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace syncing {

Cuts FindCuts(const SpeechTrack& track, std::span<const timing::CueTime> cues, double rate,
              const OffsetGrid& grid, double penalty) {
    const std::size_t n = cues.size();
    const std::size_t count = grid.count;
    const std::ptrdiff_t stride = grid.stride();
    // The score of frames [0, f) for every frame f that some cue's start or end reaches at
    // some offset, one row per remainder of f - low by the stride: each cue then reads two
    // runs of consecutive values.
    std::vector<CueFrames> frames(n);
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        frames[i] = FramesAt(cues[i], rate, grid.first);
        low = i == 0 ? frames[i].start : std::min(low, frames[i].start);
        high = std::max(high, frames[i].end);
    }
    const auto width = static_cast<std::size_t>((high - low) / stride) + count + 1;
    std::vector<double> upTo(static_cast<std::size_t>(stride) * width);
    for (std::ptrdiff_t r = 0; r < stride; ++r) {
        double* row = upTo.data() + static_cast<std::size_t>(r) * width;
        for (std::size_t j = 0; j < width; ++j) {
            row[j] = track.frameScore(0, low + r + stride * static_cast<std::ptrdiff_t>(j));
        }
    }
    const auto runAt = [&](std::ptrdiff_t frame) {
        const std::ptrdiff_t from = frame - low;
        return upTo.data() + static_cast<std::size_t>(from % stride) * width +
               static_cast<std::size_t>(from / stride);
    };
    // best[k]: the best total of the cues so far with the last one at offset k.
    std::vector<double> best(count, 0.0);
    // jumped[i * count + k]: cue i at offset k came after a split from the best of cue i - 1.
    std::vector<std::uint8_t> jumped(n * count, 0);
    std::vector<std::size_t> rowBest(n, 0);
    double previousMax = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* starts = runAt(frames[i].start);
        const double* ends = runAt(frames[i].end);
        const double jump = i > 0 ? previousMax - penalty : -1e300;
        std::uint8_t* row = jumped.data() + i * count;
        // Without a branch, and the row's best over lanes that do not wait on one another.
        constexpr std::size_t kLanes = 8;
        std::array<double, kLanes> lanes;
        lanes.fill(-1e300);
        const auto step = [&](std::size_t k, double& lane) {
            const bool split = jump > best[k];
            row[k] = split ? 1 : 0;
            best[k] = ends[k] - starts[k] + (split ? jump : best[k]);
            lane = std::max(lane, best[k]);
        };
        std::size_t k = 0;
        for (; k + kLanes <= count; k += kLanes) {
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                step(k + lane, lanes[lane]);
            }
        }
        for (; k < count; ++k) {
            step(k, lanes[0]);
        }
        const double rowMax = *std::max_element(lanes.begin(), lanes.end());
        rowBest[i] =
            static_cast<std::size_t>(std::find(best.begin(), best.end(), rowMax) - best.begin());
        previousMax = rowMax;
    }
    // Back from the best end, one offset per cue.
    std::vector<std::size_t> offsetOf(n);
    std::size_t k = rowBest[n - 1];
    for (std::size_t i = n; i-- > 0;) {
        offsetOf[i] = k;
        if (i > 0 && jumped[i * count + k] != 0) {
            k = rowBest[i - 1];
        }
    }
    Cuts cuts;
    cuts.objective = previousMax;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || offsetOf[i] != offsetOf[i - 1]) {
            cuts.segments.push_back({i, grid.at(offsetOf[i])});
        }
    }
    return cuts;
}

} // namespace syncing
