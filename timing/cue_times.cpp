// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/cue_times.h"

#include "timing/timing_line.h"

namespace timing {

// Filters lines with IsTimingLine before ReadTimingLine parses them; one that passes the filter
// but yields no times adds no cue, yet j still counts it.
std::vector<CueTime> ReadCueTimes(const document::Document& document) {
    std::vector<CueTime> cues;
    for (std::size_t j = 0; j < document.size(); ++j) {
        const std::string_view line = document[j];
        if (!IsTimingLine(line)) {
            continue;
        }
        if (const auto times = ReadTimingLine(line)) {
            cues.push_back({times->start, times->end, j});
        }
    }
    return cues;
}

} // namespace timing
