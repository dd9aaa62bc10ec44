// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/fftw_planner.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sync/cross_correlation.h"
#include "sync/speech_detector.h"

namespace syncing {
namespace {

TEST(FftwPlanner, PlansAreMadeAndDestroyedOnManyThreadsAtOnce) {
    // Sizes of every kind, so that the planner builds tables it shares between plans; each
    // thread checks what its plans compute.
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    {
        // Leaving this block joins the threads, so wrong outlives them and is read only once they
        // are done.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &wrong] {
                for (int round = 0; round < kRounds; ++round) {
                    // Since 37 and 11 share no factor and there are only 8 threads, all 320 sizes
                    // differ, from 50 to 738.
                    const auto size = static_cast<std::size_t>(50 + 37 * t + 11 * round);
                    std::vector<double> signal(size, 0.0);
                    // A single 1 in the signal and a kernel of 0, 2, 0 make the answer known:
                    // kernel[1] meets the 1 at lag middle - 1, which gives 2, and lag middle gives
                    // 0.
                    signal[size / 2] = 1;
                    const CrossCorrelation correlation(signal, 3);
                    CrossCorrelation::Run run(correlation);
                    run.kernel()[1] = 2;
                    run.correlate();
                    const auto middle = static_cast<std::ptrdiff_t>(size / 2);
                    if (std::abs(run[middle - 1] - 2) > 1e-9 || std::abs(run[middle]) > 1e-9) {
                        ++wrong;
                    }
                    BandMeter meter;
                    const std::array<float, kWindowSamples> silence{};
                    // Silence must measure as value-initialized bands, which checks this plan's
                    // result too.
                    if (meter.measure(silence) != FrameBands{}) {
                        ++wrong;
                    }
                }
            });
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace syncing
