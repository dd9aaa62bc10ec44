// SPDX-License-Identifier: GPL-3.0-or-later
// The speech detector on a recorded voice: telephone prompts that Debian ships
// (asterisk-core-sounds-en-g722), decoded at test time and placed in a longer signal.
#include "sync/speech_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "media/mono_sound.h"

namespace {

constexpr double kRate = syncing::kSpeechRate;
const std::string kPrompts = "/usr/share/asterisk/sounds/en_US_f_Allison/";

std::optional<std::vector<double>> Prompt(const std::string& name) {
    auto decoded = media::DecodeMono(kPrompts + name + ".g722", {}, {}, {});
    if (!std::holds_alternative<media::MonoSound>(decoded)) {
        return std::nullopt;
    }
    const auto& sound = std::get<media::MonoSound>(decoded);
    std::vector<double> samples(static_cast<std::size_t>(sound.lead), 0.0);
    for (const std::int16_t s : sound.joined()) {
        samples.push_back(s);
    }
    return samples;
}

// The prompt's 10 ms frames where its voice sounds: within 45 dB of its loudest frame (which
// takes in the breath and the hiss of its first consonant, as a listener hears them), pauses
// under 200 ms closed as a cue covers them.
std::vector<std::uint8_t> Voiced(const std::vector<double>& voice) {
    const std::size_t count = voice.size() / syncing::kFrameSamples;
    std::vector<double> level(count);
    for (std::size_t f = 0; f < count; ++f) {
        for (std::size_t i = f * syncing::kFrameSamples; i < (f + 1) * syncing::kFrameSamples;
             ++i) {
            level[f] += voice[i] * voice[i];
        }
    }
    const double mark = *std::max_element(level.begin(), level.end()) * std::pow(10.0, -4.5);
    std::vector<std::uint8_t> voiced(count, 0);
    std::size_t last = count;
    for (std::size_t f = 0; f < count; ++f) {
        if (level[f] > mark) {
            if (last != count && f - last <= 20) {
                std::fill(voiced.begin() + static_cast<std::ptrdiff_t>(last),
                          voiced.begin() + static_cast<std::ptrdiff_t>(f), 1);
            }
            voiced[f] = 1;
            last = f;
        }
    }
    return voiced;
}

struct Case {
    const char* name;
    const char* prompt;
    double bedDb; // the bed's level against the voice's; -99: none
    double recall;
    double reverbSeconds = 0; // the room's time to fall 60 dB; 0: no room
    double buzzDb = -99;      // an insect's buzz between the prompts, against the voice; -99: none
    double droneDb = -99;     // a fly's drone between the prompts, against the voice; -99: none
    int partials = 1;         // the chords' notes with their overtones, the k-th 1/k as loud
};

// By name: GoogleTest would print the bytes of the struct, its padding among them.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The voice in a room: a tap every millisecond, of random sign, falling 60 dB over the given
// time, as loud in all as the voice itself, added to it.
std::vector<double> InARoom(const std::vector<double>& dry, double seconds) {
    constexpr std::size_t kTapSpacing = syncing::kSpeechRate / 1000;
    const auto taps = static_cast<std::size_t>(seconds * 1000);
    std::mt19937 random(7);
    std::vector<double> gains(taps);
    double energy = 0;
    for (std::size_t k = 0; k < taps; ++k) {
        gains[k] = (random() % 2 ? 1.0 : -1.0) *
                   std::pow(10.0, -3.0 * static_cast<double>(k) / static_cast<double>(taps));
        energy += gains[k] * gains[k];
    }
    std::vector<double> wet(dry.size() + taps * kTapSpacing, 0.0);
    for (std::size_t i = 0; i < dry.size(); ++i) {
        wet[i] += dry[i];
        for (std::size_t k = 1; k < taps; ++k) {
            wet[i + k * kTapSpacing] += dry[i] * gains[k] / std::sqrt(energy);
        }
    }
    return wet;
}

class RecordedVoice : public ::testing::TestWithParam<Case> {};

// The prompt three times in 18 s of faint noise, under held chords or in a room when the case
// has them: its start found within 30 ms each time, nearly all of it found, nothing else.
TEST_P(RecordedVoice, StartsOnTimeAndNothingElse) {
    const auto prompt = Prompt(GetParam().prompt);
    if (!prompt) {
        GTEST_SKIP() << "asterisk-core-sounds-en-g722 is not installed";
    }
    std::vector<double> voice = *prompt;
    double power = 0;
    for (const double s : voice) {
        power += s * s;
    }
    // The prompt at -20 dBFS (RMS) over its voiced part, as the real bench's voices.
    const std::vector<std::uint8_t> voiced = Voiced(voice);
    const double gain =
        3277 / std::sqrt(power / static_cast<double>(std::count(voiced.begin(), voiced.end(), 1) *
                                                     syncing::kFrameSamples));
    std::mt19937 random(5);
    std::normal_distribution<double> hiss(0, 25);
    std::vector<double> signal(static_cast<std::size_t>(18 * kRate));
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        signal[i] = hiss(random);
        if (GetParam().bedDb > -99) {
            const double level = 3277 * std::pow(10.0, GetParam().bedDb / 20) / 0.6;
            const double chords[][3] = {
                {220, 277, 330}, {196, 247, 294}, {262, 330, 392}, {175, 220, 262}};
            for (const double f : chords[static_cast<std::size_t>(t / 4) % 4]) {
                for (int k = 1; k <= GetParam().partials; ++k) {
                    signal[i] += level / 3 / k * std::sin(2 * std::numbers::pi * f * k * t);
                }
            }
        }
        // One fundamental and its harmonics, fluttering five times a second as syllables do.
        if (GetParam().buzzDb > -99 && t > 4.0 && t < 6.5) {
            const double level = 3277 * std::pow(10.0, GetParam().buzzDb / 20) *
                                 (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 5 * t));
            for (int k = 1; k <= 3; ++k) {
                signal[i] += level * std::sin(2 * std::numbers::pi * 600 * k * t);
            }
        }
        // A drone of 200 Hz and its harmonics over the whole voice range, swelling from
        // nothing five times a second, as a fly's wings do, for long enough to be the floor.
        if (GetParam().droneDb > -99 && t > 3.4 && t < 7.4) {
            const double level = 3277 * std::pow(10.0, GetParam().droneDb / 20) *
                                 (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 5 * t));
            for (int k = 1; k <= 19; ++k) {
                signal[i] += level / std::sqrt(19.0) * std::sin(2 * std::numbers::pi * 200 * k * t);
            }
        }
    }
    // Whole frames in, so that the prompt's frames are the signal's.
    const std::vector<std::size_t> places = {203, 751, 1297};
    const std::vector<double> heard =
        GetParam().reverbSeconds > 0 ? InARoom(voice, GetParam().reverbSeconds) : voice;
    for (const std::size_t at : places) {
        for (std::size_t i = 0; i < heard.size(); ++i) {
            signal[at * syncing::kFrameSamples + i] += gain * heard[i];
        }
    }
    std::vector<std::int16_t> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(std::clamp(signal[i], -32767.0, 32767.0));
    }
    const auto frames = syncing::DetectSpeech(samples);
    ASSERT_EQ(frames.size(), samples.size() / syncing::kFrameSamples);

    std::vector<std::uint8_t> truth(frames.size(), 0);
    for (const std::size_t at : places) {
        std::copy(voiced.begin(), voiced.end(), truth.begin() + static_cast<std::ptrdiff_t>(at));
        const auto start = static_cast<std::ptrdiff_t>(
            at +
            static_cast<std::size_t>(std::find(voiced.begin(), voiced.end(), 1) - voiced.begin()));
        const auto on = std::find(frames.begin() + start - 30, frames.begin() + start + 30, 1);
        EXPECT_NEAR(static_cast<double>(on - frames.begin()), static_cast<double>(start), 3.0)
            << "frames, the voice placed at frame " << start;
    }
    // The frames within 50 ms of the voice's changes are left out, as the real bench does.
    double speech = 0, found = 0, other = 0, wrong = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        bool edge = false;
        for (std::size_t g = f >= 5 ? f - 5 : 0; g + 1 < std::min(frames.size(), f + 5); ++g) {
            edge = edge || truth[g] != truth[g + 1];
        }
        if (edge) {
            continue;
        }
        if (truth[f]) {
            ++speech;
            found += frames[f];
        } else {
            ++other;
            wrong += frames[f];
        }
    }
    EXPECT_GT(found / speech, GetParam().recall);
    EXPECT_LT(wrong / other, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    , RecordedVoice,
    // "world" starts with a "w" held 300 ms at one level, which the spread takes for a steady
    // sound: hello-world alone is found at 77%.
    ::testing::Values(Case{"HelloAlone", "hello-world", -99, 0.75},
                      Case{"SorryAlone", "sorry-youre-having-problems", -99, 0.85},
                      Case{"ForAlone", "for", -99, 0.85},
                      Case{"HelloUnderChords", "hello-world", -6, 0.85},
                      Case{"SorryUnderChords", "sorry-youre-having-problems", -6, 0.85},
                      // Chords rich in overtones fill every band and the voice's spread is lost
                      // in them, but its bands still move: 81% found when only the spread held it.
                      Case{"HelloUnderRichChords", "hello-world", -9, 0.85, 0, -99, -99, 4},
                      // The room's echo after the voice is not the voice.
                      Case{"HelloInARoom", "hello-world", -99, 0.75, 0.8},
                      // A buzz in the room tone is not a voice: 18% of the other frames taken when
                      // a start needed no more than the score.
                      Case{"HelloBesideABuzz", "hello-world", -99, 0.75, 0, -26},
                      // Nor is a drone that swells in every band, but never far over its floor:
                      // 21% of the other frames taken when a start needed no band 22 dB over it.
                      Case{"HelloBesideADrone", "hello-world", -99, 0.75, 0, -99, -26}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
