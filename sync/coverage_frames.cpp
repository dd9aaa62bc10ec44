// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/coverage_frames.h"

#include <algorithm>
#include <cmath>

namespace syncing {

namespace {

// The first frame whose middle lies after timeMs: a time halfway between two frame starts
// goes with the later one, as a time written in hundredths of a second is rounded.
std::size_t FirstFrameFrom(double timeMs) {
    return static_cast<std::size_t>(std::max(0.0, std::floor(timeMs / kFrameMs + 0.5)));
}

} // namespace

std::vector<std::uint8_t> CoverageFrames(std::span<const timing::CueTime> cues) {
    const auto lasts = [](const timing::CueTime& cue) {
        return std::isfinite(cue.start) && std::isfinite(cue.end) && cue.end > cue.start;
    };
    double last = 0;
    for (const auto& cue : cues) {
        if (lasts(cue)) {
            last = std::max(last, cue.end);
        }
    }
    std::vector<std::uint8_t> frames(FirstFrameFrom(last), 0);
    for (const auto& cue : cues) {
        if (!lasts(cue)) {
            continue;
        }
        const auto first = std::min(FirstFrameFrom(cue.start), frames.size());
        const auto end = std::min(FirstFrameFrom(cue.end), frames.size());
        if (first < end) {
            std::fill(frames.begin() + static_cast<std::ptrdiff_t>(first),
                      frames.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{1});
        }
    }
    return frames;
}

} // namespace syncing
