// SPDX-License-Identifier: GPL-3.0-or-later
// The cuts as the whole alignment finds them: how far apart, how many, with which rate.
#include <cmath>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/synthetic_speech.h"
#include "sync/alignment.h"

namespace syncing {
namespace {

using synthetic::Cues;

constexpr double kNtsc = 24000.0 / 1001.0;

struct Jump {
    double share; // of the way through the cues, where the film's offset changes
    double byMs;  // how much later the film puts the cues from there on
};

struct Case {
    std::string name;
    std::vector<Jump> jumps;
    double rate = 1;   // that puts the cues back
    bool sung = false; // the lines around each jump sung, or under loud music
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CutCase : public testing::TestWithParam<Case> {};

// Each cut within one cue of where the film's offset changes, and the cues around it within
// 100 ms of where they belong.
TEST_P(CutCase, PutsEachCutWhereTheOffsetChanges) {
    const Case& c = GetParam();
    const Cues truth = synthetic::CorpusCues("fr-utf8-lf-film.srt");
    // Each jump at the longest pause between cues near its place, where an editor cuts.
    std::vector<std::size_t> firstCues;
    for (const Jump& jump : c.jumps) {
        const auto near = static_cast<std::size_t>(jump.share * static_cast<double>(truth.size()));
        std::size_t first = near;
        for (std::size_t i = near - 20; i < near + 20; ++i) {
            if (truth[i].start - truth[i - 1].end > truth[first].start - truth[first - 1].end) {
                first = i;
            }
        }
        firstCues.push_back(first);
    }
    // The film: the cues' speech, every jump's time of film (adverts, a scene) in between.
    Cues film = truth;
    for (std::size_t j = 0; j < c.jumps.size(); ++j) {
        for (std::size_t i = firstCues[j]; i < film.size(); ++i) {
            film[i].start += c.jumps[j].byMs;
            film[i].end += c.jumps[j].byMs;
        }
    }
    std::mt19937 random(8);
    auto speech = synthetic::SpeechFrames(
        film, c.sung ? synthetic::kLoudMusic : synthetic::kRealistic, random);
    if (c.sung) {
        // Speech without a pause from ten cues before to ten cues after.
        for (const std::size_t first : firstCues) {
            const auto from = static_cast<std::size_t>(film[first - 10].start / kFrameMs);
            const auto to = static_cast<std::size_t>(film[first + 10].end / kFrameMs);
            for (std::size_t f = from; f < to; ++f) {
                speech[f] = 1;
            }
        }
    }
    Cues broken = truth;
    for (auto& cue : broken) {
        cue.start /= c.rate;
        cue.end /= c.rate;
    }
    const auto result = Align(speech, broken, SpeechSource::Sound);
    ASSERT_TRUE(std::holds_alternative<Alignment>(result));
    const auto& alignment = std::get<Alignment>(result);
    EXPECT_NEAR(alignment.rate, c.rate, 1e-5);
    ASSERT_EQ(alignment.map.segments.size(), c.jumps.size() + 1);
    for (std::size_t j = 0; j < c.jumps.size(); ++j) {
        // The segment's first cue, to the one the film's offset changes at.
        std::size_t first = 0;
        while (first < broken.size() && broken[first].start < alignment.map.segments[j + 1].from) {
            ++first;
        }
        EXPECT_LE(std::abs(static_cast<double>(first) - static_cast<double>(firstCues[j])), 1)
            << "cut " << j;
        for (const std::size_t i : {firstCues[j] - 2, firstCues[j] + 1}) {
            EXPECT_NEAR(alignment.map(broken[i].start), film[i].start, 100) << "cue " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, CutCase,
    testing::Values(Case{"AScene", {{0.4, 12'000}}},
                    // A television recording's advert break.
                    Case{"TenMinutes", {{0.5, 600'000}}},
                    Case{"TwoWithARate", {{0.3, 15'000}, {0.7, 40'000}}, 25 / kNtsc},
                    Case{"AmongSungLines", {{0.35, 20'000}, {0.65, 11'000}}, 1, true}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace syncing
