// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/speech_onsets.h"

#include <cmath>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/synthetic_speech.h"

namespace syncing {
namespace {

using synthetic::Cues;

struct LeadsCase {
    std::string name;
    double offByMs;    // how far the short run's offset lies from where its voices put it
    OnsetFrame frame;  // what the frames stand for
    double expectedMs; // what is left of it
};

void PrintTo(const LeadsCase& c, std::ostream* os) {
    *os << c.name;
}

class AlignLeadsCase : public testing::TestWithParam<LeadsCase> {};

// A short run between cuts whose own offset is a leads' spread off (its edge, on sixty cues,
// is noisy) lines its leads up with the long run's; a run already in line stays.
TEST_P(AlignLeadsCase, MovesAShortRunOntoTheLeadsOfTheWhole) {
    const LeadsCase& c = GetParam();
    const Cues truth = synthetic::Dialogue(31);
    ASSERT_GT(truth.size(), 400u);
    std::mt19937 random(32);
    // Leads of a loose subtitler: up to 0.4 s after the cue goes up.
    const auto speech =
        synthetic::SpeechFrames(truth, synthetic::kRealistic, random, synthetic::Lead{0, 400});
    const SpeechOnsets onsets(speech, c.frame, 0);
    const std::span<const timing::CueTime> cues(truth);
    const std::vector<std::span<const timing::CueTime>> runs = {cues.subspan(0, 340),
                                                                cues.subspan(340, 60)};
    std::vector<double> offsets = {0, c.offByMs};
    onsets.alignLeads(runs, 1, offsets);
    EXPECT_NEAR(offsets[1] - offsets[0], c.expectedMs, 20);
    EXPECT_NEAR(offsets[0], 0, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, AlignLeadsCase,
    testing::Values(LeadsCase{"Late", 100, OnsetFrame::Voice, 0},
                    LeadsCase{"Early", -120, OnsetFrame::Voice, 0},
                    LeadsCase{"InLine", 0, OnsetFrame::Voice, 0},
                    // A correct subtitle's cues: the leads are known, nothing is moved.
                    LeadsCase{"OfAReference", 100, OnsetFrame::CueStart, 100}),
    [](const testing::TestParamInfo<LeadsCase>& info) { return info.param.name; });

} // namespace
} // namespace syncing
