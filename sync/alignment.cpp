// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sync/cross_correlation.h"
#include "sync/cut_search.h"
#include "sync/offset_grid.h"
#include "sync/speech_track.h"

namespace syncing {

namespace {

// The search over every offset works on 50 ms bins; the rest on frames.
constexpr std::size_t kBinFrames = 5;
constexpr double kBinMs = kBinFrames * kFrameMs;
// Rates outside these are no film's.
constexpr double kMinRate = 0.9;
constexpr double kMaxRate = 1.1;
constexpr std::size_t kMinSpeechFrames = 100;
// A match this many robust standard deviations above chance is no accident.
constexpr double kMinConfidence = 10;
// How far a cut may move the offset, and the grid the cut search tries.
constexpr double kCutReachMs = 120'000;
constexpr double kCutStepMs = 50;
// The cut search's table stays under this many cells; a longer subtitle gets a coarser grid.
constexpr std::size_t kMaxCutCells = std::size_t(1) << 25;
// A split must gain more than this many average cues' worth of frames.
constexpr double kSplitCost = 4.0;
// Each run's offset is then refined to a frame within this reach.
constexpr double kRefineReachMs = 300;
// Offsets within this share of the best refined score count as equally good; the middle of
// them is taken, since speech starts a little after a cue and ends before it.
constexpr double kPlateau = 0.1;
// A fitted rate this close to the pair it was fitted from is that pair.
constexpr double kSameRate = 2e-5;

constexpr double kNtsc = 24000.0 / 1001.0;
constexpr std::array<std::pair<double, double>, 6> kFrameRatePairs = {{
    {25, kNtsc},
    {kNtsc, 25},
    {24, kNtsc},
    {kNtsc, 24},
    {25, 24},
    {24, 25},
}};

struct Peak {
    double offset = 0; // of the best lag
    double z = 0;      // its height above the median lag, in robust standard deviations
};

struct Candidate {
    double rate = 1;
    std::optional<std::pair<double, double>> frameRates;
};

struct Evaluated {
    std::vector<Segment> segments;
    double objective = -1e300;
};

double Median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The middle of the run of near-best offsets around the best one.
std::pair<double, double> PlateauMiddle(const std::vector<double>& scores, const OffsetGrid& grid) {
    const auto best = std::max_element(scores.begin(), scores.end());
    const double floor =
        *best - kPlateau * (*best - *std::min_element(scores.begin(), scores.end()));
    auto first = static_cast<std::size_t>(best - scores.begin());
    auto last = first;
    while (first > 0 && scores[first - 1] >= floor) {
        --first;
    }
    while (last + 1 < scores.size() && scores[last + 1] >= floor) {
        ++last;
    }
    return {(grid.at(first) + grid.at(last)) / 2, *best};
}

class Aligner {
public:
    Aligner(const SpeechTrack& track, std::vector<timing::CueTime> cues)
        : m_track(track), m_cues(std::move(cues)), m_bins(track.bins(kBinFrames)) {
        double spanMs = 0;
        double lengthMs = 0;
        for (const auto& cue : m_cues) {
            spanMs = std::max(spanMs, cue.end - m_cues.front().start);
            lengthMs += cue.end - cue.start;
        }
        m_meanCueFrames = lengthMs / static_cast<double>(m_cues.size()) / kFrameMs;
        const auto kernel = static_cast<std::size_t>(std::ceil(spanMs * kMaxRate / kBinMs)) + 2;
        m_correlation = std::make_unique<CrossCorrelation>(m_bins, kernel);
    }

    std::variant<Alignment, AlignFailure> align() const {
        Candidate pair{};
        const Peak unitPeak = peak(1);
        Peak pairPeak = unitPeak;
        for (const auto& [from, to] : kFrameRatePairs) {
            const Peak candidate = peak(from / to);
            if (candidate.z > pairPeak.z) {
                pair = {from / to, std::pair(from, to)};
                pairPeak = candidate;
            }
        }
        Candidate chosen = pair;
        Evaluated evaluated = evaluate(pair.rate, pairPeak);
        // Any other rate is fitted from the best pair, and from no change at all in case that
        // pair won by chance.
        std::vector<double> tried = {pair.rate};
        for (const double rate : {pair.rate, 1.0}) {
            const auto fitted = fitRate(rate);
            if (!fitted || std::any_of(tried.begin(), tried.end(), [&](double r) {
                    return std::abs(*fitted / r - 1) <= kSameRate;
                })) {
                continue;
            }
            tried.push_back(*fitted);
            Evaluated other = evaluate(*fitted, peak(*fitted));
            // A free rate must gain more than a cut would: a frame-rate pair, or no change, is
            // what most files need.
            if (other.objective > evaluated.objective + penalty()) {
                chosen = {*fitted, std::nullopt};
                evaluated = std::move(other);
            }
        }
        const double confidence = chosen.rate == pair.rate ? pairPeak.z : peak(chosen.rate).z;
        if (!(confidence >= kMinConfidence)) {
            return AlignFailure::NotConfident;
        }
        return result(chosen, evaluated.segments, confidence);
    }

private:
    // The best single offset at this rate, over every lag, through the FFT.
    Peak peak(double rate) const { return BestLag(*m_correlation, m_cues, rate, kBinMs); }

    // The cues' coverage at this rate in bins of binMs, from the first cue's start, against
    // every lag of the speech: the best one, and how far it stands above the others.
    static Peak BestLag(const CrossCorrelation& correlation, std::span<const timing::CueTime> cues,
                        double rate, double binMs) {
        const double base = cues.front().start * rate;
        std::vector<double> kernel(correlation.maxKernel(), 0.0);
        double last = 0;
        for (const auto& cue : cues) {
            const double a = (cue.start * rate - base) / binMs;
            const double b =
                std::min((cue.end * rate - base) / binMs, static_cast<double>(kernel.size()));
            for (auto j = static_cast<std::size_t>(a); static_cast<double>(j) < b; ++j) {
                const double bin = static_cast<double>(j);
                kernel[j] += std::min(b, bin + 1) - std::max(a, bin);
            }
            last = std::max(last, b);
        }
        const std::vector<double> lags = correlation(kernel);
        const auto lagZero = static_cast<std::ptrdiff_t>(correlation.maxKernel() - 1);
        const auto signal = static_cast<std::ptrdiff_t>(lags.size()) - lagZero;
        const auto best = std::max_element(lags.begin(), lags.end());
        // Chance: the lags at which at least half of the cues' span lies over the film.
        const auto half = static_cast<std::ptrdiff_t>(last / 2);
        const auto first =
            std::clamp<std::ptrdiff_t>(lagZero - half, 0, static_cast<std::ptrdiff_t>(lags.size()));
        const auto end = std::clamp<std::ptrdiff_t>(lagZero + signal - half, first,
                                                    static_cast<std::ptrdiff_t>(lags.size()));
        std::vector<double> chance(lags.begin() + first, lags.begin() + end);
        if (chance.size() < 16) {
            chance = lags;
        }
        const double median = Median(chance);
        for (double& value : chance) {
            value = std::abs(value - median);
        }
        const double spread = 1.4826 * Median(std::move(chance));
        Peak result;
        result.offset = static_cast<double>(best - lags.begin() - lagZero) * binMs - base;
        result.z = spread > 0 ? (*best - median) / spread : 0;
        return result;
    }

    // A rate fitted to the offsets that stretches of the subtitle find on their own, for the
    // rates that no frame-rate pair explains: a robust line through them, then again finer.
    std::optional<double> fitRate(double rate) const {
        constexpr std::size_t kCuesPerChunk = 40;
        constexpr double kChunkBinMs = 200;
        constexpr double kChunkZ = 4; // a stretch that finds no clear offset says nothing
        const std::size_t chunks = std::min<std::size_t>(m_cues.size() / kCuesPerChunk, 32);
        if (chunks < 4) {
            return std::nullopt;
        }
        std::vector<std::span<const timing::CueTime>> stretches;
        double longest = 0;
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t first = m_cues.size() * c / chunks;
            const std::size_t end = m_cues.size() * (c + 1) / chunks;
            stretches.emplace_back(m_cues.data() + first, end - first);
            double last = 0;
            for (const auto& cue : stretches.back()) {
                last = std::max(last, cue.end);
            }
            longest = std::max(longest, last - stretches.back().front().start);
        }
        const auto line = [&](const std::vector<double>& times, const std::vector<double>& offsets,
                              double tolerance) {
            const auto fitted = RobustLine(times, offsets, tolerance);
            if (fitted) {
                // offset + slope * (old * rate) added to old * rate.
                rate *= 1 + fitted->second;
            }
            return fitted && rate >= kMinRate && rate <= kMaxRate ? fitted : std::nullopt;
        };
        // First each stretch's best offset over every lag, on coarse bins.
        const std::vector<double> bins =
            m_track.bins(static_cast<std::size_t>(kChunkBinMs / kFrameMs));
        const CrossCorrelation coarse(
            bins, static_cast<std::size_t>(std::ceil(longest * kMaxRate / kChunkBinMs)) + 2);
        std::vector<double> times;
        std::vector<double> offsets;
        for (const auto& stretch : stretches) {
            const Peak found = BestLag(coarse, stretch, rate, kChunkBinMs);
            if (found.z >= kChunkZ) {
                times.push_back((stretch.front().start + stretch.back().end) / 2 * rate);
                offsets.push_back(found.offset);
            }
        }
        const auto rough = line(times, offsets, 1500);
        if (!rough) {
            return std::nullopt;
        }
        // Then near that line, on frames.
        const OffsetGrid grid = OffsetGrid::Around(rough->first, 20'000, 20);
        times.clear();
        offsets.clear();
        for (const auto& stretch : stretches) {
            const auto scores = GridScores(m_track, stretch, rate, grid);
            const auto best = std::max_element(scores.begin(), scores.end());
            if (*best > 0) {
                times.push_back((stretch.front().start + stretch.back().end) / 2 * rate);
                offsets.push_back(grid.at(static_cast<std::size_t>(best - scores.begin())));
            }
        }
        if (!line(times, offsets, 300)) {
            return std::nullopt;
        }
        return rate;
    }

    // (intercept, slope) of the line through the most points within tolerance, fitted to
    // them by least squares.
    static std::optional<std::pair<double, double>>
    RobustLine(const std::vector<double>& x, const std::vector<double>& y, double tolerance) {
        const std::size_t n = x.size();
        std::vector<std::size_t> bestInliers;
        std::vector<std::size_t> inliers;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a + 1; b < n; ++b) {
                if (x[b] == x[a]) {
                    continue;
                }
                const double slope = (y[b] - y[a]) / (x[b] - x[a]);
                inliers.clear();
                for (std::size_t i = 0; i < n; ++i) {
                    if (std::abs(y[a] + slope * (x[i] - x[a]) - y[i]) <= tolerance) {
                        inliers.push_back(i);
                    }
                }
                if (inliers.size() > bestInliers.size()) {
                    bestInliers = inliers;
                }
            }
        }
        if (bestInliers.size() < std::max<std::size_t>(3, n * 2 / 5)) {
            return std::nullopt;
        }
        double mx = 0;
        double my = 0;
        for (const auto i : bestInliers) {
            mx += x[i];
            my += y[i];
        }
        mx /= static_cast<double>(bestInliers.size());
        my /= static_cast<double>(bestInliers.size());
        double sxy = 0;
        double sxx = 0;
        for (const auto i : bestInliers) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
        }
        const double slope = sxx > 0 ? sxy / sxx : 0;
        return std::pair(my - slope * mx, slope);
    }

    double penalty() const { return kSplitCost * m_meanCueFrames; }

    // The cuts at this rate around its best single offset, each run's offset refined.
    Evaluated evaluate(double rate, const Peak& peak) const {
        OffsetGrid grid = OffsetGrid::Around(peak.offset, kCutReachMs, kCutStepMs);
        if (grid.count * m_cues.size() > kMaxCutCells) {
            const double step = std::ceil(2 * kCutReachMs * static_cast<double>(m_cues.size()) /
                                          static_cast<double>(kMaxCutCells) / kFrameMs) *
                                kFrameMs;
            grid = OffsetGrid::Around(peak.offset, kCutReachMs, step);
        }
        Cuts cuts = FindCuts(m_track, m_cues, rate, grid, penalty());
        Evaluated evaluated;
        evaluated.objective = -penalty() * static_cast<double>(cuts.segments.size() - 1);
        for (std::size_t s = 0; s < cuts.segments.size(); ++s) {
            Segment& segment = cuts.segments[s];
            const std::size_t end =
                s + 1 < cuts.segments.size() ? cuts.segments[s + 1].firstCue : m_cues.size();
            const std::span run(m_cues.data() + segment.firstCue, end - segment.firstCue);
            const OffsetGrid fine = OffsetGrid::Around(segment.offset, kRefineReachMs, kFrameMs);
            const auto [offset, score] = PlateauMiddle(GridScores(m_track, run, rate, fine), fine);
            segment.offset = offset;
            evaluated.objective += score;
        }
        evaluated.segments = std::move(cuts.segments);
        return evaluated;
    }

    Alignment result(const Candidate& chosen, const std::vector<Segment>& segments,
                     double confidence) const {
        Alignment alignment;
        alignment.confidence = confidence;
        alignment.rate = chosen.rate;
        alignment.frameRates = chosen.frameRates;
        double endBefore = m_cues.front().start;
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_cues.size(); ++i) {
            const auto& cue = m_cues[i];
            if (next < segments.size() && segments[next].firstCue == i) {
                // A cut lies in the gap before its first cue, if there is one.
                const double from =
                    i == 0 ? cue.start
                           : (endBefore <= cue.start ? (endBefore + cue.start) / 2 : cue.start);
                auto& map = alignment.map.segments;
                if (map.empty() || from > map.back().from) {
                    map.push_back({from, chosen.rate, segments[next].offset});
                }
                ++next;
            }
            endBefore = std::max(endBefore, cue.end);
        }
        alignment.cuts = static_cast<int>(alignment.map.segments.size()) - 1;
        alignment.offsetMs = alignment.map(m_cues.front().start) - m_cues.front().start;
        return alignment;
    }

    const SpeechTrack& m_track;
    std::vector<timing::CueTime> m_cues; // by start, each with a duration
    std::vector<double> m_bins;
    double m_meanCueFrames = 0;
    std::unique_ptr<CrossCorrelation> m_correlation;
};

} // namespace

std::variant<Alignment, AlignFailure> Align(std::span<const std::uint8_t> speech,
                                            std::span<const timing::CueTime> cues) {
    std::vector<timing::CueTime> usable;
    for (const auto& cue : cues) {
        if (std::isfinite(cue.start) && std::isfinite(cue.end) && cue.end > cue.start) {
            usable.push_back(cue);
        }
    }
    if (usable.empty()) {
        return AlignFailure::NoCues;
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    const SpeechTrack track(speech);
    if (track.speechFrames() < kMinSpeechFrames || track.speechFrames() == track.frames()) {
        return AlignFailure::NoSpeech;
    }
    return Aligner(track, std::move(usable)).align();
}

} // namespace syncing
