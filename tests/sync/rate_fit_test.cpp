// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/rate_fit.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/synthetic_speech.h"
#include "sync/speech_onsets.h"
#include "sync/speech_track.h"

namespace syncing {
namespace {

using synthetic::Cues;

constexpr double kNtsc = 24000.0 / 1001.0;

struct Case {
    std::string name;
    std::function<double(double)> old; // a correct time as the broken file has it
    double start;                      // the rate the fit starts from
    double rate;                       // that puts the cues back
    synthetic::Noise noise;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class RateFitCase : public testing::TestWithParam<Case> {};

// 5e-6 is 36 ms over the film's two hours.
TEST_P(RateFitCase, FitsTheRateOfAFilm) {
    const Case& c = GetParam();
    const Cues truth = synthetic::CorpusCues("es-latin1-lf-film.srt");
    Cues broken = truth;
    for (auto& cue : broken) {
        cue.start = c.old(cue.start);
        cue.end = c.old(cue.end);
    }
    std::mt19937 random(6);
    const auto speech = synthetic::SpeechFrames(truth, c.noise, random);
    const SpeechTrack track(speech);
    const SpeechOnsets onsets(speech, OnsetFrame::Voice, 130);
    const RateFit fit(track, onsets, broken, 0.9, 1.1);
    const auto rate = fit(c.start);
    ASSERT_TRUE(rate.has_value());
    EXPECT_NEAR(*rate, c.rate, 5e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, RateFitCase,
    testing::Values(Case{"FromNoChange", [](double t) { return t * 1.0123 + 800; }, 1, 1 / 1.0123,
                         synthetic::kRealistic},
                    Case{"Slower", [](double t) { return (t - 3000) / 1.0123; }, 1, 1.0123,
                         synthetic::kRealistic},
                    // The frame-rate pair nearest it, 1.3% off.
                    Case{"FromTheNearestPair", [](double t) { return t * 1.0123; }, 24 / kNtsc,
                         1 / 1.0123, synthetic::kRealistic},
                    Case{"UnderLoudMusic", [](double t) { return t * 1.0123 - 1500; }, 1,
                         1 / 1.0123, synthetic::kLoudMusic}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The detector marks a voice that starts after a short pause 100 ms early (the pause's end
// taken for its first breath), and in a film's last twenty minutes, a scene under music, every
// voice starts just after a burst of the music that it takes for speech. A line through all
// starts alike puts the rate 9e-6 off.
TEST(RateFit, TheStartsAfterShortPausesTiltNoLine) {
    const Cues truth = synthetic::Dialogue(3, 120 * 60'000.0);
    std::mt19937 random(6);
    auto speech = synthetic::SpeechFrames(truth, synthetic::kRealistic, random);
    const auto mark = [&](double fromMs, double toMs) {
        for (auto f = static_cast<std::size_t>(fromMs / kFrameMs);
             f < static_cast<std::size_t>(toMs / kFrameMs); ++f) {
            speech[f] = 1;
        }
    };
    const SpeechOnsets heard(speech, OnsetFrame::Voice, 0);
    for (const auto& cue : truth) {
        const auto voice = std::lower_bound(heard.times().begin(), heard.times().end(), cue.start);
        if (voice == heard.times().end() || *voice >= cue.end) {
            continue;
        }
        const double silence =
            heard.silencesBefore()[static_cast<std::size_t>(voice - heard.times().begin())];
        if (cue.start > 100 * 60'000.0) {
            mark(*voice - 400, *voice - 350);
            mark(*voice - 100, *voice);
        } else if (silence < 1000) {
            mark(*voice - 100, *voice);
        }
    }
    Cues broken = truth;
    for (auto& cue : broken) {
        cue.start *= 1.0123;
        cue.end *= 1.0123;
    }
    const SpeechTrack track(speech);
    const SpeechOnsets onsets(speech, OnsetFrame::Voice, 0);
    const auto rate = RateFit(track, onsets, broken, 0.9, 1.1)(1);
    ASSERT_TRUE(rate.has_value());
    EXPECT_NEAR(*rate, 1 / 1.0123, 5e-6);
}

} // namespace
} // namespace syncing
