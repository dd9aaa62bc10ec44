// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/lag_peak.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace syncing {

namespace {

// About how many lags stand for chance.
constexpr std::size_t kChanceLags = 2048;
// Fewer lags than this (a film of seconds) tell nothing of chance.
constexpr std::size_t kMinChanceLags = 256;

double Median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

LagPeak BestLag(const CrossCorrelation& correlation, std::span<const timing::CueTime> cues,
                double rate, double binMs) {
    const auto peaks = BestLags(correlation, cues, rate, binMs, 1);
    return peaks.empty() ? LagPeak{} : peaks.front();
}

std::vector<LagPeak> BestLags(const CrossCorrelation& correlation,
                              std::span<const timing::CueTime> cues, double rate, double binMs,
                              std::size_t count) {
    const double base = cues.front().start * rate;
    CrossCorrelation::Run lags(correlation);
    const std::span<double> kernel = lags.kernel();
    for (const auto& cue : cues) {
        const double a = (cue.start * rate - base) / binMs;
        const double b =
            std::min((cue.end * rate - base) / binMs, static_cast<double>(kernel.size()));
        for (auto j = static_cast<std::size_t>(a); static_cast<double>(j) < b; ++j) {
            const double bin = static_cast<double>(j);
            kernel[j] += std::min(b, bin + 1) - std::max(a, bin);
        }
    }
    // Only lags that put at least half of the cues over the film count, for the best one as
    // for chance: a placement of a few cues says nothing.
    std::vector<double> covered(kernel.size() + 1, 0.0);
    for (std::size_t j = 0; j < kernel.size(); ++j) {
        covered[j + 1] = covered[j] + kernel[j];
    }
    lags.correlate();
    const double total = covered.back();
    const auto width = static_cast<std::ptrdiff_t>(kernel.size());
    const auto signal = static_cast<std::ptrdiff_t>(correlation.signalSize());
    const auto counts = [&](std::ptrdiff_t lag) {
        const auto first = std::clamp<std::ptrdiff_t>(-lag, 0, width);
        const auto end = std::clamp<std::ptrdiff_t>(signal - lag, 0, width);
        return end > first && 2 * (covered[static_cast<std::size_t>(end)] -
                                   covered[static_cast<std::size_t>(first)]) >=
                                  total;
    };
    // Chance's lags and the later peaks keep away from the better peaks, whose slopes would
    // pass for chance on a short film.
    const auto guard =
        static_cast<std::ptrdiff_t>(std::ceil(2 * total / static_cast<double>(cues.size())));
    std::vector<std::ptrdiff_t> best;
    const auto nearBest = [&](std::ptrdiff_t lag) {
        return std::any_of(best.begin(), best.end(),
                           [&](std::ptrdiff_t b) { return std::abs(lag - b) <= guard; });
    };
    std::vector<double> values;
    while (best.size() < count) {
        std::ptrdiff_t at = 0;
        double value = 0;
        bool found = false;
        for (std::ptrdiff_t lag = -(width - 1); lag < signal; ++lag) {
            if ((!found || lags[lag] > value) && counts(lag) && !nearBest(lag)) {
                at = lag;
                value = lags[lag];
                found = true;
            }
        }
        if (!found) {
            break;
        }
        best.push_back(at);
        values.push_back(value);
    }
    // Chance: some thousands of the lags that count, evenly spread (neighbours are alike),
    // away from the best one.
    const std::size_t stride =
        std::max<std::size_t>(1, static_cast<std::size_t>(signal + width - 1) / (4 * kChanceLags));
    std::vector<double> chance;
    for (std::ptrdiff_t lag = -(width - 1); lag < signal;
         lag += static_cast<std::ptrdiff_t>(stride)) {
        if ((best.empty() || std::abs(lag - best.front()) > guard) && counts(lag)) {
            chance.push_back(lags[lag]);
        }
    }
    std::vector<LagPeak> peaks;
    if (best.empty() || chance.size() * stride < kMinChanceLags) {
        return peaks;
    }
    const double median = Median(chance);
    for (double& value : chance) {
        value = std::abs(value - median);
    }
    const double spread = 1.4826 * Median(std::move(chance));
    for (std::size_t p = 0; p < best.size(); ++p) {
        LagPeak peak;
        peak.offset = static_cast<double>(best[p]) * binMs - base;
        // Rounding alone leaves a spread near zero for a film of no use.
        if (spread > 1e-9 * total) {
            peak.median = median;
            peak.spread = spread;
            peak.z = (values[p] - median) / spread;
        }
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace syncing
