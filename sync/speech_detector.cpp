// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_detector.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>

#include <fftw3.h>

namespace syncing {

namespace {

// FFTW's planner is not thread-safe; running a plan on other arrays is.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr int kBins = kWindowSamples / 2 + 1;
constexpr double kBinHz = static_cast<double>(kSpeechRate) / kWindowSamples;

// Bands evenly spaced on a log scale from 150 Hz to 3,800 Hz: the voice's range on a phone
// line, where voices carry and most beds are weaker.
struct BandEdges {
    std::array<int, kBands + 1> bins{};
    BandEdges() {
        for (int b = 0; b <= kBands; ++b) {
            const double hz = 150.0 * std::pow(3800.0 / 150.0, static_cast<double>(b) / kBands);
            bins[static_cast<std::size_t>(b)] = static_cast<int>(std::lround(hz / kBinHz));
        }
        for (int b = 1; b <= kBands; ++b)
            bins[static_cast<std::size_t>(b)] = std::max(bins[static_cast<std::size_t>(b)],
                                                         bins[static_cast<std::size_t>(b - 1)] + 1);
    }
};

const BandEdges& Edges() {
    static const BandEdges edges;
    return edges;
}

const std::array<float, kWindowSamples>& Hann() {
    static const auto window = [] {
        std::array<float, kWindowSamples> w{};
        for (int i = 0; i < kWindowSamples; ++i)
            w[static_cast<std::size_t>(i)] = static_cast<float>(
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kWindowSamples));
        return w;
    }();
    return window;
}

// Levels below this (about -75 dBFS in a band) are silence, whatever the floor.
constexpr float kSilenceDb = 45.0f;
// How far the floor looks either way: a bed or a noise is what stays for seconds, a voice
// pauses within that time.
constexpr int kFloorFrames = 150;
// Speech starts where the voice bands rise this far over their floor, and holds while they
// stay above the lower mark.
constexpr float kStartDb = 7.0f;
constexpr float kHoldDb = 4.0f;
constexpr float kCapDb = 25.0f;
// Bursts shorter than this are clicks, knocks, a note; pauses shorter than this are within
// one sentence.
constexpr int kShortestBurst = 8;
constexpr int kLongestPause = 20;

// The minimum over [i - reach, i + reach] of values, for every i.
std::vector<float> SlidingMinimum(const std::vector<float>& values, int reach) {
    std::vector<float> minimum(values.size());
    std::deque<std::size_t> window;
    const std::size_t n = values.size();
    const auto r = static_cast<std::size_t>(reach);
    std::size_t added = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (; added < n && added <= i + r; ++added) {
            while (!window.empty() && values[window.back()] >= values[added])
                window.pop_back();
            window.push_back(added);
        }
        while (window.front() + r < i)
            window.pop_front();
        minimum[i] = values[window.front()];
    }
    return minimum;
}

} // namespace

BandMeter::BandMeter() {
    m_in = fftw_alloc_real(kWindowSamples);
    auto* out = fftw_alloc_complex(kBins);
    m_out = out;
    std::lock_guard lock(PlannerMutex());
    m_plan = fftw_plan_dft_r2c_1d(kWindowSamples, m_in, out, FFTW_ESTIMATE);
}

BandMeter::~BandMeter() {
    {
        std::lock_guard lock(PlannerMutex());
        fftw_destroy_plan(static_cast<fftw_plan>(m_plan));
    }
    fftw_free(m_in);
    fftw_free(m_out);
}

FrameBands BandMeter::measure(std::span<const float> window) {
    const auto& hann = Hann();
    for (int i = 0; i < kWindowSamples; ++i)
        m_in[i] = static_cast<double>(window[static_cast<std::size_t>(i)]) *
                  hann[static_cast<std::size_t>(i)];
    auto* out = static_cast<fftw_complex*>(m_out);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(m_plan), m_in, out);
    FrameBands bands{};
    const auto& edges = Edges().bins;
    for (int b = 0; b < kBands; ++b) {
        double power = 0;
        for (int k = edges[static_cast<std::size_t>(b)]; k < edges[static_cast<std::size_t>(b + 1)];
             ++k)
            power += out[k][0] * out[k][0] + out[k][1] * out[k][1];
        const int width =
            edges[static_cast<std::size_t>(b + 1)] - edges[static_cast<std::size_t>(b)];
        bands[static_cast<std::size_t>(b)] =
            static_cast<float>(10.0 * std::log10(power / width + 1.0));
    }
    return bands;
}

std::vector<std::uint8_t> DecideSpeech(std::span<const FrameBands> frames) {
    const std::size_t n = frames.size();
    std::vector<float> score(n, 0.0f);
    std::vector<float> level(n);
    for (int b = 0; b < kBands; ++b) {
        // A little smoothing over time (30 ms) so that one frame's dip does not count.
        for (std::size_t i = 0; i < n; ++i) {
            const float before = frames[i == 0 ? 0 : i - 1][static_cast<std::size_t>(b)];
            const float after = frames[i + 1 < n ? i + 1 : i][static_cast<std::size_t>(b)];
            level[i] = (before + frames[i][static_cast<std::size_t>(b)] + after) / 3.0f;
        }
        const std::vector<float> floor = SlidingMinimum(level, kFloorFrames);
        for (std::size_t i = 0; i < n; ++i) {
            if (level[i] < kSilenceDb)
                continue;
            const float rise = level[i] - std::max(floor[i], kSilenceDb - 10.0f);
            score[i] += std::clamp(rise, 0.0f, kCapDb) / kBands;
        }
    }
    std::vector<std::uint8_t> speech(n, 0);
    bool on = false;
    for (std::size_t i = 0; i < n; ++i) {
        on = on ? score[i] >= kHoldDb : score[i] >= kStartDb;
        speech[i] = on ? 1 : 0;
    }
    // Close the short pauses, then drop the short bursts.
    std::size_t lastOn = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!speech[i])
            continue;
        if (lastOn != n && i - lastOn > 1 && i - lastOn <= static_cast<std::size_t>(kLongestPause))
            std::fill(speech.begin() + static_cast<std::ptrdiff_t>(lastOn) + 1,
                      speech.begin() + static_cast<std::ptrdiff_t>(i), 1);
        lastOn = i;
    }
    for (std::size_t i = 0; i < n;) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && speech[end])
            ++end;
        if (end - i < static_cast<std::size_t>(kShortestBurst))
            std::fill(speech.begin() + static_cast<std::ptrdiff_t>(i),
                      speech.begin() + static_cast<std::ptrdiff_t>(end), 0);
        i = end;
    }
    return speech;
}

std::vector<std::uint8_t> DetectSpeech(std::span<const std::int16_t> samples) {
    const auto total = static_cast<std::int64_t>(samples.size());
    const std::int64_t count = (total + kFrameSamples - 1) / kFrameSamples;
    std::vector<FrameBands> frames(static_cast<std::size_t>(count));
    BandMeter meter;
    std::vector<float> window(kWindowSamples);
    for (std::int64_t f = 0; f < count; ++f) {
        const std::int64_t start = WindowStart(f);
        for (int i = 0; i < kWindowSamples; ++i) {
            const std::int64_t at = start + i;
            window[static_cast<std::size_t>(i)] =
                at >= 0 && at < total ? samples[static_cast<std::size_t>(at)] : 0.0f;
        }
        frames[static_cast<std::size_t>(f)] = meter.measure(window);
    }
    return DecideSpeech(frames);
}

} // namespace syncing
