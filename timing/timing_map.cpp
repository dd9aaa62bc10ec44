// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/timing_map.h"

#include <algorithm>

namespace timing {

double TimingMap::operator()(double oldMs) const {
    if (segments.empty()) {
        return oldMs;
    }
    // The last segment that starts at or before oldMs, or the first one.
    auto it = std::upper_bound(segments.begin(), segments.end(), oldMs,
                               [](double t, const MapSegment& s) { return t < s.from; });
    if (it != segments.begin()) {
        --it;
    }
    return oldMs * it->rate + it->offset;
}

TimingMap TimingMap::shifted(double offset) const {
    TimingMap map = segments.empty() ? TimingMap{{MapSegment{}}} : *this;
    for (auto& segment : map.segments) {
        segment.offset += offset;
    }
    return map;
}

} // namespace timing
