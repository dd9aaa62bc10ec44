// SPDX-License-Identifier: GPL-3.0-or-later
// Whether someone speaks, per 10 ms frame of a mono signal at 8 kHz.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace syncing {

inline constexpr int kSpeechRate = 8000;
inline constexpr int kFrameSamples = kSpeechRate / 100;
// The samples each frame's spectrum is taken over, centred on the frame.
inline constexpr int kWindowSamples = 256;
inline constexpr int kBands = 16;

// The level of one frame in each band, in half decibels (0 to 127.5 dB): a two-hour film's
// frames take 11.5 MB.
using FrameBands = std::array<std::uint8_t, kBands>;

// A band's mean power in half decibels, lround(20 * log10(power + 1)) up to 255, as FrameBands
// holds it (power >= 0).
std::uint8_t HalfDecibels(double power);

// Measures frames; one per thread (it holds its own buffers).
class BandMeter {
public:
    BandMeter();
    ~BandMeter();
    BandMeter(const BandMeter&) = delete;
    BandMeter& operator=(const BandMeter&) = delete;

    // window: kWindowSamples samples, the frame in the middle.
    FrameBands measure(std::span<const float> window);

private:
    double* m_in;
    void* m_out;
    void* m_plan;
};

// The first sample of frame's window (it may lie before the signal: zeros there).
inline std::int64_t WindowStart(std::int64_t frame) {
    return frame * kFrameSamples + kFrameSamples / 2 - kWindowSamples / 2;
}

// From every frame's levels: 1 where someone speaks. The decision looks at the film as a whole
// (the level of its beds and noise, band by band, over a few seconds).
std::vector<std::uint8_t> DecideSpeech(std::span<const FrameBands> frames);

// Both steps on a whole signal at kSpeechRate; frames cover it from sample 0.
std::vector<std::uint8_t> DetectSpeech(std::span<const std::int16_t> samples);

} // namespace syncing
