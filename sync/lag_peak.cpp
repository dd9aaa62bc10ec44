// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/lag_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace syncing {

namespace {

// About how many lags stand for chance.
constexpr std::size_t kChanceLags = 2048;
// Fewer lags than this (a film of seconds) tell nothing of chance.
constexpr std::size_t kMinChanceLags = 256;

// The value at values.size() / 2 of values sorted; values are reordered. The rate fit takes
// two of some thousands for each of hundreds of correlations, and nth_element's branches on
// every comparison cost as much as the transform: two values of a sample bracket the middle,
// and one pass without branches keeps only those between them for it.
double Median(std::vector<double>& values) {
    const std::size_t n = values.size();
    const std::size_t rank = n / 2;
    constexpr std::size_t kSample = 512;
    // Either side of the sample's middle: nearly three of its standard deviations.
    constexpr std::size_t kBracket = 32;
    if (n < 8 * kSample) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }
    std::array<double, kSample> sample;
    for (std::size_t s = 0; s < kSample; ++s) {
        sample[s] = values[s * n / kSample];
    }
    const auto low = sample.begin() + kSample / 2 - kBracket;
    std::nth_element(sample.begin(), low, sample.end());
    const auto high = low + 2 * kBracket;
    std::nth_element(low + 1, high, sample.end());
    const double lowest = *low;
    const double highest = *high;
    std::vector<double> between(n);
    std::size_t below = 0;
    std::size_t kept = 0;
    for (const double value : values) {
        below += value < lowest ? 1 : 0;
        between[kept] = value;
        // & rather than &&: a branch here would be taken at random.
        kept +=
            static_cast<std::size_t>(value >= lowest) & static_cast<std::size_t>(value <= highest);
    }
    if (rank < below || rank >= below + kept) {
        // The sample missed the middle: rare, and then the plain way.
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }
    const auto middle = between.begin() + static_cast<std::ptrdiff_t>(rank - below);
    std::nth_element(between.begin(), middle, between.begin() + static_cast<std::ptrdiff_t>(kept));
    return *middle;
}

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The first of the highest values, as a scan that keeps only a higher one finds it, again and
// again as values are closed (set to kNone): each block's highest is kept, so that a search
// reads the blocks and one of them, not every value. A peak search read every lag four times
// for each of the rate fit's hundreds of correlations.
class Highest {
public:
    explicit Highest(std::span<double> values)
        : m_values(values), m_blocks((values.size() + kBlock - 1) / kBlock, kNone) {
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            rescan(b);
        }
    }

    // Where it is; none when every value is closed.
    std::optional<std::size_t> first() const {
        const double top = *std::max_element(m_blocks.begin(), m_blocks.end());
        if (top == kNone) {
            return std::nullopt;
        }
        const auto block = static_cast<std::size_t>(
            std::find(m_blocks.begin(), m_blocks.end(), top) - m_blocks.begin());
        const auto from = m_values.begin() + static_cast<std::ptrdiff_t>(block * kBlock);
        return static_cast<std::size_t>(std::find(from, m_values.end(), top) - m_values.begin());
    }

    // Closes the values within reach of at.
    void close(std::size_t at, std::size_t reach) {
        const std::size_t from = at > reach ? at - reach : 0;
        const std::size_t end = std::min(m_values.size(), at + reach + 1);
        std::fill(m_values.begin() + static_cast<std::ptrdiff_t>(from),
                  m_values.begin() + static_cast<std::ptrdiff_t>(end), kNone);
        for (std::size_t b = from / kBlock; b * kBlock < end; ++b) {
            rescan(b);
        }
    }

private:
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kLanes = 8;

    // Over lanes that do not wait on one another.
    void rescan(std::size_t b) {
        const std::size_t from = b * kBlock;
        const std::size_t end = std::min(m_values.size(), from + kBlock);
        std::array<double, kLanes> lanes;
        lanes.fill(kNone);
        std::size_t i = from;
        for (; i + kLanes <= end; i += kLanes) {
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                lanes[lane] = std::max(lanes[lane], m_values[i + lane]);
            }
        }
        for (; i < end; ++i) {
            lanes[0] = std::max(lanes[0], m_values[i]);
        }
        m_blocks[b] = *std::max_element(lanes.begin(), lanes.end());
    }

    std::span<double> m_values;
    std::vector<double> m_blocks;
};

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
    // Every lag from the earliest, those that do not count at minus infinity; each peak found
    // then puts its neighbours there too, for the next one.
    const auto lagCount = static_cast<std::size_t>(signal + width - 1);
    const auto lagAt = [&](std::size_t i) { return static_cast<std::ptrdiff_t>(i) - (width - 1); };
    const std::span<double> open = lags.scratch().first(lagCount);
    std::fill(open.begin(), open.end(), kNone);
    if (signal >= width) {
        // The cues' share over the film grows up to lag 0 and shrinks after the last lag that
        // holds them all: the lags that count are one run, found from either end.
        std::size_t from = 0;
        while (from < lagCount && !counts(lagAt(from))) {
            ++from;
        }
        std::size_t end = lagCount;
        while (end > from && !counts(lagAt(end - 1))) {
            --end;
        }
        for (std::size_t i = from; i < end; ++i) {
            open[i] = lags[lagAt(i)];
        }
    } else {
        for (std::size_t i = 0; i < lagCount; ++i) {
            if (counts(lagAt(i))) {
                open[i] = lags[lagAt(i)];
            }
        }
    }
    const std::size_t stride = std::max<std::size_t>(1, lagCount / (4 * kChanceLags));
    Highest highest(open);
    std::vector<std::ptrdiff_t> best;
    std::vector<double> values;
    std::vector<double> chance;
    while (best.size() < count) {
        const std::optional<std::size_t> at = highest.first();
        if (!at) {
            break;
        }
        best.push_back(lagAt(*at));
        values.push_back(open[*at]);
        if (best.size() == 1) {
            // Chance: some thousands of the lags that count, evenly spread (neighbours are
            // alike), away from the best one.
            for (std::size_t i = 0; i < lagCount; i += stride) {
                if (std::abs(lagAt(i) - best.front()) > guard && open[i] != kNone) {
                    chance.push_back(open[i]);
                }
            }
        }
        highest.close(*at, static_cast<std::size_t>(guard));
    }
    std::vector<LagPeak> peaks;
    if (best.empty() || chance.size() * stride < kMinChanceLags) {
        return peaks;
    }
    const double median = Median(chance);
    for (double& value : chance) {
        value = std::abs(value - median);
    }
    const double spread = 1.4826 * Median(chance);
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
