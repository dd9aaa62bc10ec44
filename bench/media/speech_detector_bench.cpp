// SPDX-License-Identifier: GPL-3.0-or-later
// The detector's own cost: a minute of sound at 8 kHz measured and decided, per thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "sync/speech_detector.h"

namespace {

// Both benchmarks share one made-up signal: a 150 Hz tone, on for the first quarter second of each
// half second, over Gaussian noise. The first times the whole way from samples to decisions; the
// second measures the bands before its timed loop, so that only the decision counts. The fixed
// seed gives both the same samples on every run.
std::vector<std::int16_t> AMinute() {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 800);
    std::vector<std::int16_t> samples(60 * syncing::kSpeechRate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / syncing::kSpeechRate;
        const double voice =
            std::fmod(t, 0.5) < 0.25 ? 6000 * std::sin(2 * std::numbers::pi * 150 * t) : 0;
        // The tone peaks at 6000 and the noise deviates by 800, so the 16-bit limit is some 33
        // deviations away.
        samples[i] = static_cast<std::int16_t>(voice + noise(random));
    }
    return samples;
}

void DetectAMinute(benchmark::State& state) {
    const auto samples = AMinute();
    for (auto _ : state)
        benchmark::DoNotOptimize(syncing::DetectSpeech(samples));
    // 60 s in 10 ms frames make 6000.
    state.SetItemsProcessed(state.iterations() * 6000);
    state.SetLabel("items: 10 ms frames; a two-hour film is 720,000");
}
BENCHMARK(DetectAMinute)->Unit(benchmark::kMillisecond);

// The decision alone: the part that runs on one thread after the frames are measured.
void DecideAMinute(benchmark::State& state) {
    const auto samples = AMinute();
    std::vector<syncing::FrameBands> frames(6000);
    syncing::BandMeter meter;
    std::vector<float> window(syncing::kWindowSamples);
    for (std::int64_t f = 0; f < 6000; ++f) {
        for (int i = 0; i < syncing::kWindowSamples; ++i) {
            // Signed, because a place before the first sample must compare below 0; it and places
            // past the last are read as silence.
            const std::int64_t at = syncing::WindowStart(f) + i;
            window[static_cast<std::size_t>(i)] =
                at >= 0 && at < static_cast<std::int64_t>(samples.size())
                    ? samples[static_cast<std::size_t>(at)]
                    : 0.0f;
        }
        frames[static_cast<std::size_t>(f)] = meter.measure(window);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(syncing::DecideSpeech(frames));
    state.SetItemsProcessed(state.iterations() * 6000);
}
BENCHMARK(DecideAMinute)->Unit(benchmark::kMillisecond);

} // namespace
