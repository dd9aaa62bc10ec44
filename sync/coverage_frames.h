// SPDX-License-Identifier: GPL-3.0-or-later
// Speech frames: one byte per 10 ms from time 0, 1 where someone speaks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "timing/cue_times.h"

namespace syncing {

constexpr double kFrameMs = 10;

// The frames a correctly timed subtitle says are spoken: those whose middle lies inside a
// cue (after its start, up to its end), from time 0 to the end of the last cue.
std::vector<std::uint8_t> CoverageFrames(std::span<const timing::CueTime> cues);

} // namespace syncing
