// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/rate_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sync/cross_correlation.h"
#include "sync/lag_peak.h"
#include "sync/offset_grid.h"
#include "sync/parallel.h"
#include "sync/robust_line.h"

namespace syncing {

namespace {

constexpr std::size_t kCuesPerChunk = 40;
constexpr std::size_t kMaxChunks = 32;
// The first search, over every lag, works on bins of 200 ms; the drift within a stretch
// blurs it anyway.
constexpr double kChunkBinMs = 200;
// A stretch that finds no clear offset says nothing.
constexpr double kChunkZ = 4;

// The stretch's middle on the new time line.
double Middle(std::span<const timing::CueTime> stretch, double rate) {
    return (stretch.front().start + stretch.back().end) / 2 * rate;
}

} // namespace

RateFit::RateFit(const SpeechTrack& track, const SpeechOnsets& onsets,
                 std::span<const timing::CueTime> cues, double minRate, double maxRate)
    : m_track(track), m_onsets(onsets), m_minRate(minRate), m_maxRate(maxRate) {
    const std::size_t chunks = std::min(cues.size() / kCuesPerChunk, kMaxChunks);
    if (chunks < 4) {
        return;
    }
    double longest = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t first = cues.size() * c / chunks;
        const std::size_t end = cues.size() * (c + 1) / chunks;
        m_stretches.emplace_back(cues.data() + first, end - first);
        double last = 0;
        for (const auto& cue : m_stretches.back()) {
            last = std::max(last, cue.end);
        }
        longest = std::max(longest, last - m_stretches.back().front().start);
    }
    m_coarse = std::make_unique<CrossCorrelation>(
        track.bins(static_cast<std::size_t>(kChunkBinMs / kFrameMs)),
        static_cast<std::size_t>(std::ceil(longest * maxRate / kChunkBinMs)) + 2);
}

std::optional<double> RateFit::operator()(double rate) const {
    if (!m_coarse) {
        return std::nullopt;
    }
    const auto& stretches = m_stretches;
    const auto line = [&](const std::vector<double>& times, const std::vector<double>& offsets,
                          double tolerance) {
        const auto fitted = RobustLine(times, offsets, tolerance);
        if (fitted) {
            // offset + slope * (old * rate) added to old * rate.
            rate *= 1 + fitted->slope;
        }
        return fitted && rate >= m_minRate && rate <= m_maxRate ? fitted : std::nullopt;
    };
    // First each stretch's best offset over every lag, on coarse bins.
    // Each stretch on its own, wherever a thread is free: the offset it finds, if any.
    std::vector<std::optional<double>> found(stretches.size());
    const auto fit = [&](double tolerance) {
        std::vector<double> times;
        std::vector<double> offsets;
        for (std::size_t c = 0; c < stretches.size(); ++c) {
            if (found[c]) {
                times.push_back(Middle(stretches[c], rate));
                offsets.push_back(*found[c]);
            }
        }
        return line(times, offsets, tolerance);
    };
    ForEachIndex(stretches.size(), [&](std::size_t c) {
        const LagPeak peak = BestLag(*m_coarse, stretches[c], rate, kChunkBinMs);
        if (peak.z >= kChunkZ) {
            found[c] = peak.offset;
        }
    });
    const auto rough = fit(1500);
    if (!rough) {
        return std::nullopt;
    }
    // Then near that line, on frames, and on the starts of speech: the best coverage of a
    // stretch lies anywhere along the time its cues stay up after their words.
    const OffsetGrid grid = OffsetGrid::Around(rough->intercept, 20'000, 20);
    ForEachIndex(stretches.size(), [&](std::size_t c) {
        const auto scores = GridScores(m_track, stretches[c], rate, grid);
        const auto best = std::max_element(scores.begin(), scores.end());
        found[c].reset();
        if (*best > 0) {
            const double covered = grid.at(static_cast<std::size_t>(best - scores.begin()));
            found[c] = m_onsets.offsetNear(stretches[c], rate, covered).value_or(covered);
        }
    });
    if (!fit(300)) {
        return std::nullopt;
    }
    return rate;
}

} // namespace syncing
