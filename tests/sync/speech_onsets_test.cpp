// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_onsets.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/synthetic_speech.h"
#include "sync/coverage_frames.h"

namespace syncing {
namespace {

using synthetic::Cues;

struct LeadsCase {
    std::string name;
    double offByMs;    // how far the short run's offset lies from where its voices put it
    OnsetFrame frame;  // what the frames stand for
    double expectedMs; // what is left of it
    std::size_t shortCues = 60;
    // Of the short run's stretch, the share of 200 ms pieces that the detector takes for
    // speech: music under its scenes.
    double musicShare = 0;
};

void PrintTo(const LeadsCase& c, std::ostream* os) {
    *os << c.name;
}

class AlignLeadsCase : public testing::TestWithParam<LeadsCase> {};

// A short run between cuts whose own offset is a leads' spread off (its edge, on sixty cues,
// is noisy) lines its leads up with the long run's; a run already in line stays. So does a
// run whose scenes have music under them, whose starts before the voices a run put early
// reads more of (a third of its cues read one, as in the real bench's English film).
TEST_P(AlignLeadsCase, MovesAShortRunOntoTheLeadsOfTheWhole) {
    const LeadsCase& c = GetParam();
    const Cues truth = synthetic::Dialogue(31);
    ASSERT_GT(truth.size(), 400u);
    std::mt19937 random(32);
    // Leads of a loose subtitler: up to 0.4 s after the cue goes up.
    auto speech =
        synthetic::SpeechFrames(truth, synthetic::kRealistic, random, synthetic::Lead{0, 400});
    const std::size_t first = 400 - c.shortCues;
    std::mt19937 music(5);
    std::uniform_real_distribution<double> share(0, 1);
    for (auto f = static_cast<std::size_t>(truth[first].start / kFrameMs) - 100;
         f + 20 < static_cast<std::size_t>(truth[399].end / kFrameMs); f += 20) {
        if (share(music) < c.musicShare) {
            std::fill_n(speech.begin() + static_cast<std::ptrdiff_t>(f), 20, 1);
        }
    }
    const SpeechOnsets onsets(speech, c.frame, 0);
    const std::span<const timing::CueTime> cues(truth);
    const std::vector<std::span<const timing::CueTime>> runs = {cues.subspan(0, first),
                                                                cues.subspan(first, c.shortCues)};
    std::vector<double> offsets = {0, c.offByMs};
    onsets.alignLeads(runs, 1, offsets);
    EXPECT_NEAR(offsets[1] - offsets[0], c.expectedMs, 20);
    EXPECT_NEAR(offsets[0], 0, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, AlignLeadsCase,
    testing::Values(LeadsCase{"Late", 100, OnsetFrame::Voice, 0},
                    LeadsCase{"Early", -120, OnsetFrame::Voice, 0},
                    // As far off as the search for cuts may leave a run.
                    LeadsCase{"QuarterSecondEarly", -250, OnsetFrame::Voice, 0},
                    LeadsCase{"InLine", 0, OnsetFrame::Voice, 0},
                    // Some of those starts are still read for voices': a little early.
                    LeadsCase{"LateUnderMusic", 100, OnsetFrame::Voice, -15, 150, 0.15},
                    LeadsCase{"EarlyUnderMusic", -100, OnsetFrame::Voice, -15, 150, 0.15},
                    // Louder music: most cues' first start is music's, which a count of
                    // first starts alone followed (moved 30 of the 120 ms).
                    LeadsCase{"EarlyUnderLouderMusic", -120, OnsetFrame::Voice, -15, 150, 0.25},
                    // A correct subtitle's cues: the leads are known, nothing is moved.
                    LeadsCase{"OfAReference", 100, OnsetFrame::CueStart, 100}),
    [](const testing::TestParamInfo<LeadsCase>& info) { return info.param.name; });

} // namespace
} // namespace syncing
