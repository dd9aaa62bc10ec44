// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/cue_times.h"

#include "timing/timing_line.h"

namespace timing {

std::vector<CueTime> ReadCueTimes(const document::Document& document) {
    std::vector<CueTime> cues;
    for (std::size_t j = 0; j < document.size(); ++j) {
        const std::string_view line = document[j];
        if (!IsTimingLine(line)) {
            continue;
        }
        const auto start = StartFields(line);
        const auto startMs = TimeToMs(start[0], start[1], start[2], start[3]);
        const auto endMs = TimeToMs(Columns(line, 18, 2), Columns(line, 21, 2),
                                    Columns(line, 24, 2), Columns(line, 27, 3));
        if (startMs && endMs) {
            cues.push_back({*startMs, *endMs, j});
        }
    }
    return cues;
}

} // namespace timing
