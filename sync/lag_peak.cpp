// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/lag_peak.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace syncing {

namespace {

// How many lags stand for chance: neighbouring lags are alike, and some thousands of them,
// evenly spread, say enough.
constexpr std::size_t kChanceLags = 2048;

double Median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

LagPeak BestLag(const CrossCorrelation& correlation, std::span<const timing::CueTime> cues,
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
    // Neighbouring lags are alike; some thousands of them, evenly spread, say enough.
    const std::span<const double> range =
        end - first >= 16 ? std::span(lags).subspan(static_cast<std::size_t>(first),
                                                    static_cast<std::size_t>(end - first))
                          : std::span<const double>(lags);
    const std::size_t stride = std::max<std::size_t>(1, range.size() / kChanceLags);
    std::vector<double> chance;
    for (std::size_t i = 0; i < range.size(); i += stride) {
        chance.push_back(range[i]);
    }
    const double median = Median(chance);
    for (double& value : chance) {
        value = std::abs(value - median);
    }
    const double spread = 1.4826 * Median(std::move(chance));
    LagPeak result;
    result.offset = static_cast<double>(best - lags.begin() - lagZero) * binMs - base;
    result.z = spread > 0 ? (*best - median) / spread : 0;
    return result;
}

} // namespace syncing
