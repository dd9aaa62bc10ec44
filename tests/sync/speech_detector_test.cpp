// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Synthesises sounds whose speech is known in advance and scores the detector's 10 ms frames
// against them, then checks the decibel conversion against a plain logarithm. For the scored cases
// a bed and then voices are added into one signal, which is clipped to 16 bits, run through the
// detector and reduced to two shares, of speech found and of other sound mistaken for it. One
// seeded generator feeds both bed and voices, so the order of the calls decides every syllable.
constexpr double kRate = syncing::kSpeechRate;

struct Span {
    double from; // seconds
    double to;
};

// Something like a voice: a buzz of harmonics whose pitch wanders, in syllables of 120-260 ms
// with short breaks, over each span.
void AddVoice(std::vector<double>& signal, const Span& span, double level, std::mt19937& random) {
    std::uniform_real_distribution<double> syllable(0.12, 0.26), pause(0.04, 0.12), pitch(100, 180);
    double phase = 0;
    for (double t = span.from; t < span.to;) {
        const double end = std::min(span.to, t + syllable(random));
        const double f0 = pitch(random);
        // The check against the signal's size lets a span run past the signal's end without
        // writing outside it.
        for (auto i = static_cast<std::size_t>(t * kRate); i < end * kRate && i < signal.size();
             ++i) {
            const double at = static_cast<double>(i) / kRate;
            // Half a sine over the syllable, rising from nothing and falling back, so that no
            // syllable starts or ends in a click.
            const double shape = std::sin(std::numbers::pi * (at - t) / (end - t));
            const double f = f0 * (1 + 0.15 * (at - t) / (end - t));
            // The pitch glides up 15% within a syllable, so the phase is summed sample by sample;
            // a sine of f times the time would sweep at the wrong pitch.
            phase += 2 * std::numbers::pi * f / kRate;
            double buzz = 0;
            // At 100 Hz this adds harmonics 1 to 34, each 1/h as loud, with 4 to 11 doubled.
            // Stopping under 3500 Hz stays below half the sample rate, where they would fold back.
            for (int h = 1; h * f < 3500; ++h)
                buzz += std::sin(h * phase) / h * (h * f > 300 && h * f < 1200 ? 2.0 : 1.0);
            signal[i] += level * shape * buzz;
        }
        t = end + pause(random);
    }
}

// A music bed: held chords that change every four seconds, and a steady hiss.
void AddBed(std::vector<double>& signal, double level, std::mt19937& random) {
    // The deviation must be above zero, so a level of 0 may not be passed.
    std::normal_distribution<double> hiss(0, level * 0.1);
    const double chords[][3] = {{220, 277, 330}, {196, 247, 294}, {262, 330, 392}, {175, 220, 262}};
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const auto& chord = chords[static_cast<std::size_t>(t / 4) % 4];
        double sound = 0;
        for (const double f : chord)
            for (int h = 1; h <= 4; ++h)
                sound += std::sin(2 * std::numbers::pi * f * h * t) / (h * h);
        signal[i] += level * sound / 3 + hiss(random);
    }
}

struct Score {
    double hit;    // share of the speech frames found
    double false_; // share of the other frames taken for speech
};

// Breaks between syllables count as speech, since the truth is the whole span. The spans must
// leave frames both inside and outside them: a share of no frames is NaN, which fails the caller's
// comparisons.
Score Detect(const std::vector<double>& signal, const std::vector<Span>& speech) {
    std::vector<std::int16_t> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(signal[i], -32767.0, 32767.0));
    const auto frames = syncing::DetectSpeech(samples);
    // A last, partly filled frame counts too.
    EXPECT_EQ(frames.size(), (samples.size() + 79) / 80);
    double speechFrames = 0, found = 0, otherFrames = 0, wrong = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // The frame's middle: frame 300 stands for 3.005 s.
        const double t = (static_cast<double>(f) + 0.5) / 100;
        bool inside = false, near = false;
        for (const Span& s : speech) {
            inside = inside || (t >= s.from && t < s.to);
            // Frames within 250 ms outside a span go into neither share, so a detector that starts
            // early or lingers a little is not charged for it.
            near = near || (t >= s.from - 0.25 && t < s.to + 0.25);
        }
        if (inside) {
            ++speechFrames;
            found += frames[f];
        } else if (!near) {
            ++otherFrames;
            wrong += frames[f];
        }
    }
    return {found / speechFrames, wrong / otherFrames};
}

// The chords change at 8, 12, 20 and 28 s, outside these spans and their margins, so a change
// taken for speech shows in the false share.
const std::vector<Span> kSpeech = {{3.0, 5.2}, {9.0, 10.4}, {16.1, 19.0}, {24.0, 26.3}};

struct Case {
    const char* name;
    double voice;
    double bed;
};

class SpeechDetector : public ::testing::TestWithParam<Case> {};

TEST_P(SpeechDetector, FindsTheVoiceAndNotTheBed) {
    std::mt19937 random(11);
    // The 40 samples more are half a frame, which puts the rounding up in Detect to the test.
    std::vector<double> signal(static_cast<std::size_t>(30 * kRate) + 40, 0.0);
    if (GetParam().bed > 0)
        AddBed(signal, GetParam().bed, random);
    for (const Span& span : kSpeech)
        AddVoice(signal, span, GetParam().voice, random);
    const Score score = Detect(signal, kSpeech);
    EXPECT_GT(score.hit, 0.8);
    EXPECT_LT(score.false_, 0.05);
}

INSTANTIATE_TEST_SUITE_P(, SpeechDetector,
                         ::testing::Values(Case{"VoiceInSilence", 2000, 0},
                                           Case{"VoiceOverMusic", 2000, 1500},
                                           Case{"QuietVoiceOverLoudMusic", 1500, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeechDetectorSilence, DigitalSilenceAndSteadyNoiseAreNoSpeech) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 3000);
    // Ten seconds of zeros, then ten of noise that starts at frame 1000.
    std::vector<std::int16_t> samples(20 * 8000, 0);
    for (std::size_t i = samples.size() / 2; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(noise(random), -32767.0, 32767.0));
    const auto frames = syncing::DetectSpeech(samples);
    ASSERT_EQ(frames.size(), 2000u);
    // Only the onset of the noise may pass for a word (the floor takes half a second to
    // follow it); none of the silence and none of the noise after that.
    EXPECT_EQ(std::count(frames.begin(), frames.begin() + 995, 1), 0);
    EXPECT_LE(std::count(frames.begin() + 995, frames.begin() + 1050, 1), 25);
    EXPECT_EQ(std::count(frames.begin() + 1050, frames.end(), 1), 0);
    EXPECT_TRUE(syncing::DetectSpeech({}).empty());
}

} // namespace

TEST(HalfDecibels, AgreeWithTheLogarithmAtEveryStepsEdgeAndBetween) {
    // Adding 1 keeps the logarithm finite at zero power, which gives 0. A power of 1 gives 2 *
    // 3.01, rounded to 6; the top, 255, stands for 127.5 dB.
    const auto byLogarithm = [](double power) {
        return std::clamp(std::lround(2 * (10.0 * std::log10(power + 1.0))), 0L, 255L);
    };
    std::vector<double> powers = {0.0, 1e-300, 0.5, 1.0, 1e30, 1e300};
    // Rounding makes level n begin where 20 * log10(power + 1) is n - 0.5, so level 1 begins near
    // 0.059. Level 256 lies past the clamp and must still give 255.
    for (int level = 0; level <= 256; ++level) {
        // A few doubles either side of where the level begins.
        double power = std::pow(10.0, (level - 0.5) / 20) - 1.0;
        for (int step = 0; step < 8; ++step) {
            power = std::nextafter(power, 0.0);
        }
        // After eight steps down, these sixteen doubles straddle the edge, where an inexact
        // conversion would first differ by one.
        for (int step = 0; step < 16; ++step) {
            powers.push_back(power);
            power = std::nextafter(power, 1e300);
        }
    }
    std::mt19937 random(3);
    // Drawing the exponent spreads the powers evenly over the levels; 14 would be level 280, well
    // into the clamp.
    std::uniform_real_distribution<double> exponent(-3, 14);
    for (int i = 0; i < 200000; ++i) {
        powers.push_back(std::pow(10.0, exponent(random)));
    }
    for (const double power : powers) {
        // The edge computed for level 0 is negative, which is no power.
        if (power >= 0) {
            ASSERT_EQ(syncing::HalfDecibels(power), byLogarithm(power)) << power;
        }
    }
}
