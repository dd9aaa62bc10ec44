// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/coverage_frames.h"

#include <vector>

#include <gtest/gtest.h>

namespace syncing {
namespace {

using Frames = std::vector<std::uint8_t>;

// A cue [start, end) holds the frames whose middles lie in (start, end]: a time on a frame's
// middle goes with the later frame, as hundredths of a second are rounded.
TEST(CoverageFrames, FramesWhoseMiddleLiesInACue) {
    const std::vector<timing::CueTime> cues = {
        {20, 45, 0}, // frames 2 (25), 3 (35) and 4 (45)
        {64, 66, 1}, // frame 6 (65)
        {80, 70, 2}, // no duration: no frame, and the frames end with the last cue
    };
    EXPECT_EQ(CoverageFrames(cues), (Frames{0, 0, 1, 1, 1, 0, 1}));
}

TEST(CoverageFrames, OverlapsAndTimesBeforeZero) {
    const std::vector<timing::CueTime> cues = {{-100, 20, 0}, {10, 30, 1}};
    EXPECT_EQ(CoverageFrames(cues), (Frames{1, 1, 1}));
    EXPECT_TRUE(CoverageFrames({}).empty());
}

} // namespace
} // namespace syncing
