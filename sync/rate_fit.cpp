// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/rate_fit.h"

#include <algorithm>
#include <array>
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
constexpr std::size_t kPeaksPerChunk = 4;
// The rates tried for that search, kRateStep apart around the start: a stretch's drift at
// half a step stays under half a second.
constexpr std::size_t kTriedRates = 17;
constexpr double kRateStep = 0.0025;

// The stretch's middle on the new time line.
double Middle(std::span<const timing::CueTime> stretch, double rate) {
    return (stretch.front().start + stretch.back().end) / 2 * rate;
}

// How far from where its stretch puts it a cue's start of speech is looked for.
constexpr double kOnsetReachMs = 400;
// A start of speech after this much silence is a line's first word; after a shorter pause it
// is as often a word within a line or music taken for speech. On the real bench's films (the
// cues' voices matched to their nearest start): 63% of those after a second lie within 60 ms of
// their voice, median 15 ms early; 39-54% of those after less, median 20-70 ms early, and more
// of them in a scene under music. The others count this much each.
constexpr double kClearStartMs = 1000;
constexpr double kUnclearWeight = 0.5;

// The line y = intercept[k] + slope * x through points of two kinds (clear[i]), each kind at its
// own intercept, weighted: a share of one kind that changes along x tilts no line. The result's
// intercept is the clear kind's, or the other's when there is none.
Line TwoInterceptLine(std::span<const double> x, std::span<const double> y,
                      const std::vector<bool>& clear, double& otherIntercept) {
    std::array<double, 2> weight{};
    std::array<double, 2> mx{};
    std::array<double, 2> my{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t k = clear[i] ? 1 : 0;
        const double w = clear[i] ? 1 : kUnclearWeight;
        weight[k] += w;
        mx[k] += w * x[i];
        my[k] += w * y[i];
    }
    for (std::size_t k = 0; k < 2; ++k) {
        if (weight[k] > 0) {
            mx[k] /= weight[k];
            my[k] /= weight[k];
        }
    }
    double sxy = 0;
    double sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t k = clear[i] ? 1 : 0;
        const double w = clear[i] ? 1 : kUnclearWeight;
        sxy += w * (x[i] - mx[k]) * (y[i] - my[k]);
        sxx += w * (x[i] - mx[k]) * (x[i] - mx[k]);
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    const std::size_t kind = weight[1] > 0 ? 1 : 0;
    otherIntercept = my[1 - kind] - slope * mx[1 - kind];
    return Line{my[kind] - slope * mx[kind], slope, x.size()};
}

// The rates tried by the order of their distance from the start, so that the nearest wins a tie.
double TriedRate(double start, std::size_t t) {
    const double steps = t % 2 == 0 ? static_cast<double>(t / 2) : -static_cast<double>(t / 2 + 1);
    return start * (1 + kRateStep * steps);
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
    // First each stretch's few best offsets over every lag, on coarse bins, at rates a little
    // apart around the start: over a stretch of minutes a drift of 1% smears its cues by
    // seconds, and music that the detector takes for speech often puts a wrong offset first.
    std::vector<std::vector<double>> peaks(kTriedRates * stretches.size());
    ForEachIndex(peaks.size(), [&](std::size_t p) {
        const double tried = TriedRate(rate, p / stretches.size());
        for (const LagPeak& peak : BestLags(*m_coarse, stretches[p % stretches.size()], tried,
                                            kChunkBinMs, kPeaksPerChunk)) {
            if (peak.z >= kChunkZ) {
                peaks[p].push_back(peak.offset);
            }
        }
    });
    // The line that the most stretches agree on, at any of those rates: new = old * rate +
    // intercept + slope * old * rate, so its slope corrects the rate.
    std::optional<Line> rough;
    double roughRate = rate;
    for (std::size_t t = 0; t < kTriedRates; ++t) {
        const double tried = TriedRate(rate, t);
        std::vector<double> times;
        std::vector<double> offsets;
        for (std::size_t c = 0; c < stretches.size(); ++c) {
            for (const double offset : peaks[t * stretches.size() + c]) {
                times.push_back(Middle(stretches[c], tried));
                offsets.push_back(offset);
            }
        }
        const auto fitted = RobustLine(times, offsets, 1500);
        if (fitted && (!rough || fitted->points > rough->points)) {
            rough = fitted;
            roughRate = tried * (1 + fitted->slope);
        }
    }
    if (!rough || roughRate < m_minRate || roughRate > m_maxRate) {
        return std::nullopt;
    }
    rate = roughRate;
    double intercept = rough->intercept;
    // Then near that line, on frames, and on the starts of speech: the best coverage of a
    // stretch lies anywhere along the time its cues stay up after their words. Twice, the
    // second time with no drift left to blur a stretch.
    std::vector<bool> agreed(stretches.size(), false);
    for (int pass = 0; pass < 2; ++pass) {
        const OffsetGrid grid = OffsetGrid::Around(intercept, 20'000, 20);
        std::vector<std::optional<double>> found(stretches.size());
        ForEachIndex(stretches.size(), [&](std::size_t c) {
            const auto scores = GridScores(m_track, stretches[c], rate, grid);
            const auto best = std::max_element(scores.begin(), scores.end());
            if (*best > 0) {
                const double covered = grid.at(static_cast<std::size_t>(best - scores.begin()));
                found[c] = m_onsets.offsetNear(stretches[c], rate, covered).value_or(covered);
            }
        });
        std::vector<double> times;
        std::vector<double> offsets;
        for (std::size_t c = 0; c < stretches.size(); ++c) {
            if (found[c]) {
                times.push_back(Middle(stretches[c], rate));
                offsets.push_back(*found[c]);
            }
        }
        const auto fitted = RobustLine(times, offsets, 300);
        if (!fitted) {
            return std::nullopt;
        }
        // The stretches on the line are those whose cues the last step reads.
        for (std::size_t c = 0; c < stretches.size(); ++c) {
            agreed[c] = found[c] && std::abs(*found[c] - fitted->intercept -
                                             fitted->slope * Middle(stretches[c], rate)) <= 300;
        }
        rate *= 1 + fitted->slope;
        intercept = fitted->intercept;
        if (rate < m_minRate || rate > m_maxRate) {
            return std::nullopt;
        }
    }
    // Last, every cue of the stretches that agree against the start of speech nearest it: a
    // stretch's offset is what most of its cues agree on, to the lead's spread, and on a
    // convention of loose leads that leaves the rate some 1e-5 off. The starts after a clear
    // silence and the others each at their own offset, the others counting less: they are
    // early on the whole, the more so in a scene under music, which would tilt the line.
    const auto& onsets = m_onsets.times();
    const auto& silences = m_onsets.silencesBefore();
    Line drift;
    double reach = kOnsetReachMs;
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<double> times;
        std::vector<double> residuals;
        std::vector<bool> clear;
        for (std::size_t c = 0; c < stretches.size(); ++c) {
            if (!agreed[c]) {
                continue;
            }
            for (const auto& cue : stretches[c]) {
                const double at = cue.start * rate + intercept;
                const double expected = at + drift.intercept + drift.slope * at;
                auto nearest = std::lower_bound(onsets.begin(), onsets.end(), expected);
                if (nearest == onsets.end() || (nearest != onsets.begin() &&
                                                expected - *(nearest - 1) < *nearest - expected)) {
                    if (nearest == onsets.begin()) {
                        continue;
                    }
                    --nearest;
                }
                if (std::abs(*nearest - expected) <= reach) {
                    times.push_back(at);
                    residuals.push_back(*nearest - at);
                    clear.push_back(silences[static_cast<std::size_t>(nearest - onsets.begin())] >=
                                    kClearStartMs);
                }
            }
        }
        if (times.size() < 2 * kCuesPerChunk) {
            return rate;
        }
        double unclearIntercept = 0;
        drift = TwoInterceptLine(times, residuals, clear, unclearIntercept);
        // Then only the cues near the line: the onset nearest a cue in music is often none of
        // its words'.
        std::vector<double> distances;
        for (std::size_t i = 0; i < times.size(); ++i) {
            distances.push_back(std::abs(residuals[i] -
                                         (clear[i] ? drift.intercept : unclearIntercept) -
                                         drift.slope * times[i]));
        }
        std::nth_element(distances.begin(),
                         distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2),
                         distances.end());
        reach = std::min(reach, 2.5 * 1.4826 * distances[distances.size() / 2]);
    }
    return rate * (1 + drift.slope);
}

} // namespace syncing
