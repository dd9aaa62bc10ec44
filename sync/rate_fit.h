// SPDX-License-Identifier: GPL-3.0-or-later
// A rate that no frame-rate pair explains, fitted to the offsets that stretches of the
// subtitle find on their own.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sync/cross_correlation.h"
#include "sync/speech_onsets.h"
#include "sync/speech_track.h"
#include "timing/cue_times.h"

namespace syncing {

class RateFit {
public:
    // cues sorted by start; onsets: of the same speech as track. All must outlive the fit.
    // Rates are fitted within [minRate, maxRate].
    RateFit(const SpeechTrack& track, const SpeechOnsets& onsets,
            std::span<const timing::CueTime> cues, double minRate, double maxRate);

    // Starting from rate (the residual drift is fitted). None for too few cues, or when the
    // stretches agree on no line. Several threads may fit at once.
    std::optional<double> operator()(double rate) const;

private:
    const SpeechTrack& m_track;
    const SpeechOnsets& m_onsets;
    double m_minRate;
    double m_maxRate;
    std::vector<std::span<const timing::CueTime>> m_stretches;
    // Of the track on coarse bins, with kernels as long as the longest stretch.
    std::unique_ptr<CrossCorrelation> m_coarse;
};

} // namespace syncing
