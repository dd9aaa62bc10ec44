// SPDX-License-Identifier: GPL-3.0-or-later
// A rate that no frame-rate pair explains, fitted to the offsets that stretches of the
// subtitle find on their own.
#pragma once

#include <optional>
#include <span>

#include "sync/speech_onsets.h"
#include "sync/speech_track.h"
#include "timing/cue_times.h"

namespace syncing {

// Starting from rate (the residual drift is fitted), within [minRate, maxRate]; cues sorted by
// start; onsets: of the same speech. None for too few cues, or when the stretches agree on no
// line.
std::optional<double> FitRate(const SpeechTrack& track, const SpeechOnsets& onsets,
                              std::span<const timing::CueTime> cues, double rate, double minRate,
                              double maxRate);

} // namespace syncing
