// SPDX-License-Identifier: GPL-3.0-or-later
// The single offset at which a subtitle's cues best cover the speech, over every lag at once,
// and how far it stands above the offsets that chance gives.
#pragma once

#include <span>
#include <vector>

#include "sync/cross_correlation.h"
#include "timing/cue_times.h"

namespace syncing {

struct LagPeak {
    double offset = 0; // new = old * rate + offset, milliseconds
    double z = 0;      // above the median lag, in robust standard deviations
    double median = 0; // of the lags' scores: what chance gives
    double spread = 0; // robust standard deviation of the lags' scores; 0 when unknown
};

// correlation holds the speech scores in bins of binMs; cues sorted by start, not empty.
LagPeak BestLag(const CrossCorrelation& correlation, std::span<const timing::CueTime> cues,
                double rate, double binMs);

// The best count peaks, best first, each away from the better ones by about two cues: on a
// short stretch of noisy speech the right offset is often only the second or third best.
// None when chance is unknown.
std::vector<LagPeak> BestLags(const CrossCorrelation& correlation,
                              std::span<const timing::CueTime> cues, double rate, double binMs,
                              std::size_t count);

} // namespace syncing
