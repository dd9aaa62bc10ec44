// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sync/lag_peak.h"

namespace syncing {
namespace {

// A random signal with ten times the kernel added at lag planted (the part of it that falls on
// the signal).
struct Planted {
    std::vector<double> signal;
    std::vector<double> kernel;
};

// The same seed gives the same signal and kernel each time. The weights lie in [0.5, 1), so at lag
// planted a kernel of 64 wholly on the signal adds at least 10 * 64 * 0.25 = 160, while the noise
// there can take away no more than 64.
Planted Plant(std::size_t signalSize, std::size_t kernelSize, std::ptrdiff_t planted,
              unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::uniform_real_distribution<double> weight(0.5, 1);
    Planted p{std::vector<double>(signalSize), std::vector<double>(kernelSize)};
    for (auto& value : p.signal) {
        value = noise(random);
    }
    for (std::size_t j = 0; j < kernelSize; ++j) {
        p.kernel[j] = weight(random);
        const auto at = static_cast<std::ptrdiff_t>(j) + planted;
        // Weights that land off the signal are dropped: planted at -30, a kernel of 77 loses its
        // first 30 weights and the other 47 go to signal[0] to signal[46].
        if (at >= 0 && at < static_cast<std::ptrdiff_t>(signalSize)) {
            p.signal[static_cast<std::size_t>(at)] += 10 * p.kernel[j];
        }
    }
    return p;
}

// sum over j of kernel[j] * signal[j + lag], written out.
double Plain(const Planted& p, std::ptrdiff_t lag) {
    double sum = 0;
    for (std::size_t j = 0; j < p.kernel.size(); ++j) {
        // Signed, since j + lag may be negative. Places off the signal count as zeros: at lag -39
        // a kernel of 40 has only its last weight on the signal, at signal[0].
        const auto at = static_cast<std::ptrdiff_t>(j) + lag;
        if (at >= 0 && at < static_cast<std::ptrdiff_t>(p.signal.size())) {
            sum += p.kernel[j] * p.signal[static_cast<std::size_t>(at)];
        }
    }
    return sum;
}

TEST(CrossCorrelation, EveryLagIsThePlainSum) {
    // A signal and a kernel overlap at signal + kernel - 1 lags, and the lengths are chosen by
    // that sum: 2001 + 100 - 1 = 2100 = 2 * 2 * 3 * 5 * 5 * 7, and 200 + 43 - 1 = 242, one short
    // of 243, three to the fifth.
    const struct {
        const char* name;
        std::size_t signal;
        std::size_t kernel;
        std::ptrdiff_t planted;
    } cases[] = {
        {"powers of two", 1024, 64, 300},
        {"prime lengths", 997, 61, 13},
        {"a transform of 2, 3, 5 and 7", 2001, 100, 1500},
        {"an odd sum of threes, made even", 200, 43, 150},
        {"the kernel over the signal's start", 501, 77, -30},
        {"the kernel over the signal's end", 640, 99, 590},
        {"the first lag", 300, 40, 0},
        {"the last lag", 300, 40, 299},
        {"the earliest lag", 300, 40, -39},
        {"a kernel as long as the signal", 250, 250, -100},
        {"a kernel of one", 37, 1, 17},
    };
    for (const auto& c : cases) {
        const Planted p = Plant(c.signal, c.kernel, c.planted, 7);
        const CrossCorrelation correlation(p.signal, c.kernel);
        ASSERT_EQ(correlation.signalSize(), c.signal) << c.name;
        ASSERT_EQ(correlation.maxKernel(), c.kernel) << c.name;
        // A run is used in this order: the kernel written into its room, correlate(), then the
        // sums read by lag.
        CrossCorrelation::Run run(correlation);
        ASSERT_EQ(run.kernel().size(), c.kernel) << c.name;
        std::copy(p.kernel.begin(), p.kernel.end(), run.kernel().begin());
        run.correlate();
        // The size is cast before it is negated, as an unsigned one would wrap. For a kernel of 64
        // and a signal of 1024 the lags go from -63 to 1023.
        const auto first = -static_cast<std::ptrdiff_t>(c.kernel) + 1;
        const auto end = static_cast<std::ptrdiff_t>(c.signal);
        std::ptrdiff_t best = first;
        std::ptrdiff_t plainBest = first;
        for (std::ptrdiff_t lag = first; lag < end; ++lag) {
            const double plain = Plain(p, lag);
            // The two ways of adding round differently, so the tolerance grows with the kernel's
            // length: 6.4e-7 for 64 weights.
            ASSERT_NEAR(run[lag], plain, 1e-9 * static_cast<double>(c.kernel) * 10)
                << c.name << ", lag " << lag;
            best = run[lag] > run[best] ? lag : best;
            plainBest = plain > Plain(p, plainBest) ? lag : plainBest;
        }
        // A kernel planted partly off the signal need not match best at its own lag, so every case
        // is held to the plain sum's best lag, and only the whole ones to the planted lag.
        EXPECT_EQ(best, plainBest) << c.name;
        // Wholly on the signal, the planted kernel matches best.
        if (c.planted >= 0 && c.planted + static_cast<std::ptrdiff_t>(c.kernel) <= end) {
            EXPECT_EQ(best, c.planted) << c.name;
        }
    }
}

// Only 30 of the 90 places are written, so the sums are right only if a new run's kernel starts as
// zeros. The lags still begin at -89, from the room; up to lag -30 the plain sum has no term and
// is 0.
TEST(CrossCorrelation, AKernelShorterThanItsRoomLeavesZerosThatAddNothing) {
    const Planted p = Plant(800, 30, -12, 8);
    const CrossCorrelation correlation(p.signal, 90);
    CrossCorrelation::Run run(correlation);
    std::copy(p.kernel.begin(), p.kernel.end(), run.kernel().begin());
    run.correlate();
    for (std::ptrdiff_t lag = -89; lag < 800; ++lag) {
        ASSERT_NEAR(run[lag], Plain(p, lag), 1e-8) << lag;
    }
}

// The offset is what to add to a cue's time to put it in the film. For "cues early" the first cue
// starts at 30000 ms and its speech is in bin 7, at 350 ms, so the offset is 350 - 30000 = -29650.
TEST(LagPeak, TheBestOffsetIsThePlantedLagInBins) {
    // Cues on whole 50 ms bins, their speech planted in the bins at that lag on noise.
    constexpr double kBinMs = 50;
    const struct {
        const char* name;
        double firstStart;
        std::ptrdiff_t planted; // bins
    } cases[] = {
        {"cues late", 2000, 140},
        {"cues early", 30'000, 7},
        {"on the first bin", 0, 0},
        {"partly before the film", 1000, -15},
        {"partly after the film", 500, 560},
        {"one bin late", 12'300, 1},
    };
    for (const auto& c : cases) {
        // Seeded anew for each case, so all of them share one pattern of cues and one noise, and
        // differ only in the first start and the planted lag.
        std::mt19937 random(9);
        std::vector<timing::CueTime> cues;
        std::vector<double> kernel; // the cues' bins from the first cue's start
        for (std::size_t i = 0; kernel.size() < 60; ++i) {
            // No pause before the first cue: kernel bin 0 must be its start, from which the lag is
            // counted.
            if (i > 0) {
                kernel.resize(
                    kernel.size() + std::uniform_int_distribution<std::size_t>(1, 4)(random), 0.0);
            }
            const auto length = std::uniform_int_distribution<std::size_t>(2, 6)(random);
            const double start = c.firstStart + kBinMs * static_cast<double>(kernel.size());
            cues.push_back({start, start + kBinMs * static_cast<double>(length), i});
            kernel.resize(kernel.size() + length, 1.0);
        }
        std::vector<double> signal(600);
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        for (auto& value : signal) {
            value = noise(random);
        }
        for (std::size_t j = 0; j < kernel.size(); ++j) {
            const auto at = static_cast<std::ptrdiff_t>(j) + c.planted;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(signal.size())) {
                signal[static_cast<std::size_t>(at)] += kernel[j];
            }
        }
        const CrossCorrelation correlation(signal, kernel.size() + 2);
        const LagPeak peak = BestLag(correlation, cues, 1, kBinMs);
        // Exact equality holds because bins, bin length and starts are whole numbers, which a
        // double keeps without rounding.
        EXPECT_EQ(peak.offset, static_cast<double>(c.planted) * kBinMs - c.firstStart) << c.name;
        EXPECT_GT(peak.z, 5) << c.name;
    }
}

// BestLags written out plainly: every lag read again for each peak, the medians by
// nth_element. The search keeps shortcuts of its own that must find exactly this.
std::vector<LagPeak> PlainBestLags(const CrossCorrelation& correlation,
                                   std::span<const timing::CueTime> cues, double rate, double binMs,
                                   std::size_t count) {
    // Bins are counted from the first cue's start at this rate, so base comes off again when a lag
    // is turned into an offset. There must be at least one cue, and none may start before the
    // first.
    const double base = cues.front().start * rate;
    CrossCorrelation::Run lags(correlation);
    const std::span<double> kernel = lags.kernel();
    for (const auto& cue : cues) {
        const double a = (cue.start * rate - base) / binMs;
        const double b =
            std::min((cue.end * rate - base) / binMs, static_cast<double>(kernel.size()));
        // Each bin gets the share of it that the cue covers. A cue from 1.25 to 3.5 bins adds 0.75
        // to bin 1, 1 to bin 2 and 0.5 to bin 3. Capping b at the kernel's size keeps the writes
        // inside it.
        for (auto j = static_cast<std::size_t>(a); static_cast<double>(j) < b; ++j) {
            const double bin = static_cast<double>(j);
            kernel[j] += std::min(b, bin + 1) - std::max(a, bin);
        }
    }
    // Running sums: covered[end] - covered[first] is the cue time, in bins, within [first, end),
    // so each lag's share on the film takes one subtraction.
    std::vector<double> covered(kernel.size() + 1, 0.0);
    for (std::size_t j = 0; j < kernel.size(); ++j) {
        covered[j + 1] = covered[j] + kernel[j];
    }
    lags.correlate();
    const double total = covered.back();
    const auto width = static_cast<std::ptrdiff_t>(kernel.size());
    const auto signal = static_cast<std::ptrdiff_t>(correlation.signalSize());
    // A lag counts if at least half of the cue time falls on the film. With 10 kernel bins and 8
    // of film, lag -3 leaves kernel bins 3 to 9 on it and lag 5 leaves bins 0 to 2.
    const auto counts = [&](std::ptrdiff_t lag) {
        const auto first = std::clamp<std::ptrdiff_t>(-lag, 0, width);
        const auto end = std::clamp<std::ptrdiff_t>(signal - lag, 0, width);
        return end > first && 2 * (covered[static_cast<std::size_t>(end)] -
                                   covered[static_cast<std::size_t>(first)]) >=
                                  total;
    };
    // Twice the mean cue length in bins, rounded up: 12 cues covering 30 bins give 5. Lags that
    // close to a peak belong to its slope and may not be taken as another peak.
    const auto guard =
        static_cast<std::ptrdiff_t>(std::ceil(2 * total / static_cast<double>(cues.size())));
    std::vector<std::ptrdiff_t> best;
    std::vector<double> values;
    // Each round takes the highest lag that counts and lies outside the guard of those already
    // taken. When none is left the list stays shorter than count.
    while (best.size() < count) {
        std::ptrdiff_t at = 0;
        bool found = false;
        for (std::ptrdiff_t lag = -(width - 1); lag < signal; ++lag) {
            const bool nearBest = std::any_of(best.begin(), best.end(), [&](std::ptrdiff_t b) {
                return std::abs(lag - b) <= guard;
            });
            // The first lag allowed is taken whatever its value, since lag 0, where at starts, may
            // itself be ruled out. The strict comparison gives a tie to the earliest lag.
            if ((!found || lags[lag] > lags[at]) && counts(lag) && !nearBest) {
                at = lag;
                found = true;
            }
        }
        if (!found) {
            break;
        }
        best.push_back(at);
        values.push_back(lags[at]);
    }
    // Long searches are sampled: 20000 lags give a stride of 2 and 10000 samples, while fewer than
    // 16384 are all read.
    const std::size_t stride =
        std::max<std::size_t>(1, static_cast<std::size_t>(signal + width - 1) / 8192);
    std::vector<double> chance;
    for (std::ptrdiff_t lag = -(width - 1); lag < signal;
         lag += static_cast<std::ptrdiff_t>(stride)) {
        // Only the best peak's surroundings are kept out of the chance values; those of the lesser
        // peaks stay in.
        if ((best.empty() || std::abs(lag - best.front()) > guard) && counts(lag)) {
            chance.push_back(lags[lag]);
        }
    }
    std::vector<LagPeak> peaks;
    // Samples times stride is about how many lags they stand for. Below 256 no peak is returned at
    // all, and past this point chance is not empty, as median needs.
    if (best.empty() || chance.size() * stride < 256) {
        return peaks;
    }
    // Taken by value because nth_element reorders it. Of an even number it gives the upper middle:
    // the third smallest of four.
    const auto median = [](std::vector<double> v) {
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    };
    const double middle = median(chance);
    for (double& value : chance) {
        value = std::abs(value - middle);
    }
    // The median distance from the median, scaled to equal the standard deviation for normally
    // distributed values. Chance values 1, 2, 3, 4, 9 have median 3 and distances 2, 1, 0, 1, 6,
    // so the spread is 1.4826 and a peak of 9 gets z = 6 / 1.4826, about 4.05.
    const double spread = 1.4826 * median(chance);
    for (std::size_t p = 0; p < best.size(); ++p) {
        LagPeak peak;
        peak.offset = static_cast<double>(best[p]) * binMs - base;
        // With next to no spread the division would mean nothing, so the peak keeps its default
        // median, spread and z, and only its offset is set.
        if (spread > 1e-9 * total) {
            peak.median = middle;
            peak.spread = spread;
            peak.z = (values[p] - middle) / spread;
        }
        peaks.push_back(peak);
    }
    return peaks;
}

TEST(LagPeak, TheBestLagsAreThoseOfThePlainSearch) {
    constexpr double kBinMs = 200;
    const struct {
        const char* name;
        std::size_t signal; // bins
        std::size_t cues;
        double rate;
        std::size_t count;
        bool steps; // the signal in long runs of whole numbers, whose lags tie
        // Three groups of cues ten minutes apart, the film shorter than all three: the lags
        // that put half of them over it are two runs, not one.
        bool groups = false;
    } cases[] = {
        {"a film much longer than its cues, medians of thousands", 12'000, 40, 1.0025, 4, false},
        {"the cues longer than the film", 1'500, 100, 1, 6, false},
        {"a film of a few hundred bins", 700, 20, 0.9975, 3, false},
        {"runs of whole numbers, ties everywhere", 9'000, 30, 1, 5, true},
        {"more peaks asked than the film holds", 400, 12, 1, 40, false},
        {"two runs of lags that count", 4'000, 44, 1, 3, false, true},
    };
    for (const auto& c : cases) {
        std::mt19937 random(11);
        std::vector<double> signal(c.signal);
        std::uniform_real_distribution<double> noise(-1, 1);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // Steps hold 0, 1 and 2 in turn for 97 bins each, so many lags give equal sums and the
            // order in which ties are settled shows.
            signal[i] = c.steps ? static_cast<double>((i / 97) % 3) : noise(random);
        }
        std::vector<timing::CueTime> cues;
        double at = 3'000;
        std::uniform_real_distribution<double> length(800, 4'000);
        std::uniform_real_distribution<double> gap(100, 3'000);
        for (std::size_t i = 0; i < c.cues; ++i) {
            const double end = at + length(random);
            cues.push_back({at, end, i});
            // The long pauses after cues 19 and 23 make groups of 20, 4 and 20. The 4000 bins are
            // 800 s of film, too short for the first and last group together, so half the cue time
            // is reached with the first two groups or with the last two.
            at = end + gap(random) + (c.groups && (i == 19 || i == 23) ? 600'000 : 0);
        }
        const double spanMs = cues.back().end - cues.front().start;
        // A tenth more room than the cues' span, where the largest rate here stretches them by
        // only 0.25 percent.
        const CrossCorrelation correlation(
            signal, static_cast<std::size_t>(std::ceil(spanMs * 1.1 / kBinMs)) + 2);
        const auto got = BestLags(correlation, cues, c.rate, kBinMs, c.count);
        const auto plain = PlainBestLags(correlation, cues, c.rate, kBinMs, c.count);
        ASSERT_EQ(got.size(), plain.size()) << c.name;
        ASSERT_FALSE(got.empty()) << c.name;
        // The alignment takes the first of several for the one best lag.
        const LagPeak one = BestLag(correlation, cues, c.rate, kBinMs);
        EXPECT_EQ(one.offset, got.front().offset) << c.name;
        EXPECT_EQ(one.z, got.front().z) << c.name;
        EXPECT_EQ(one.median, got.front().median) << c.name;
        EXPECT_EQ(one.spread, got.front().spread) << c.name;
        for (std::size_t p = 0; p < got.size(); ++p) {
            // Compared without a tolerance: the search must choose the same lags and the same
            // chance samples, and round as the plain one does.
            EXPECT_EQ(got[p].offset, plain[p].offset) << c.name << ", peak " << p;
            EXPECT_EQ(got[p].z, plain[p].z) << c.name << ", peak " << p;
            EXPECT_EQ(got[p].median, plain[p].median) << c.name << ", peak " << p;
            EXPECT_EQ(got[p].spread, plain[p].spread) << c.name << ", peak " << p;
        }
    }
}

} // namespace
} // namespace syncing
