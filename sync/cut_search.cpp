// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/cut_search.h"

#include <algorithm>
#include <cstdint>

namespace syncing {

Cuts FindCuts(const SpeechTrack& track, std::span<const timing::CueTime> cues, double rate,
              const OffsetGrid& grid, double penalty) {
    const std::size_t n = cues.size();
    const std::size_t count = grid.count;
    const std::ptrdiff_t stride = grid.stride();
    // best[k]: the best total of the cues so far with the last one at offset k.
    std::vector<double> best(count, 0.0);
    // jumped[i * count + k]: cue i at offset k came after a split from the best of cue i - 1.
    std::vector<std::uint8_t> jumped(n * count, 0);
    std::vector<std::size_t> rowBest(n, 0);
    double previousMax = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const CueFrames frames = FramesAt(cues[i], rate, grid.first);
        const double jump = previousMax - penalty;
        std::uint8_t* row = jumped.data() + i * count;
        double rowMax = -1e300;
        for (std::size_t k = 0; k < count; ++k) {
            const std::ptrdiff_t shift = stride * static_cast<std::ptrdiff_t>(k);
            double total = track.frameScore(frames.start + shift, frames.end + shift);
            if (i > 0 && jump > best[k]) {
                total += jump;
                row[k] = 1;
            } else {
                total += best[k];
            }
            best[k] = total;
            if (total > rowMax) {
                rowMax = total;
                rowBest[i] = k;
            }
        }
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
