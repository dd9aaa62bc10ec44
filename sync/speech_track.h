// SPDX-License-Identifier: GPL-3.0-or-later
// Speech frames as a score for cues placed over them: a frame of speech under a cue counts
// for the placement, a frame of silence against, each weighed against the share of speech
// around it, so that a cue placed at random scores nothing on average.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sync/coverage_frames.h"

namespace syncing {

class SpeechTrack {
public:
    // The frames on either side of one that say how much speech is usual around it.
    static constexpr std::size_t kAroundFrames = 1500;

    explicit SpeechTrack(std::span<const std::uint8_t> speech);

    std::size_t frames() const { return m_prefix.size() - 1; }
    std::size_t speechFrames() const { return m_speechFrames; }

    // The score of frames [first, end), both clamped to the track.
    double frameScore(std::ptrdiff_t first, std::ptrdiff_t end) const {
        return m_prefix[Clamp(end)] - m_prefix[Clamp(first)];
    }
    // The score of the time span [startMs, endMs), to the nearest frame.
    double score(double startMs, double endMs) const {
        return frameScore(FrameAt(startMs), FrameAt(endMs));
    }
    // The scores of consecutive runs of binFrames frames from frame 0.
    std::vector<double> bins(std::size_t binFrames) const;

    static std::ptrdiff_t FrameAt(double ms) {
        return static_cast<std::ptrdiff_t>(std::lround(ms / kFrameMs));
    }

private:
    std::size_t Clamp(std::ptrdiff_t frame) const {
        return frame <= 0 ? 0 : std::min(static_cast<std::size_t>(frame), frames());
    }

    std::vector<double> m_prefix; // m_prefix[f]: the score of frames [0, f)
    std::size_t m_speechFrames = 0;
};

} // namespace syncing
