// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/timing_map.h"

#include <algorithm>
#include <cmath>

namespace timing {

double TimingMap::operator()(double oldMs) const {
    const MapSegment* segment = segmentFor(oldMs);
    return segment ? oldMs * segment->rate + segment->offset : oldMs;
}

const MapSegment* TimingMap::segmentFor(double oldMs) const {
    if (segments.empty()) {
        return nullptr;
    }
    // The last segment that starts at or before oldMs, or the first one.
    auto it = std::upper_bound(segments.begin(), segments.end(), oldMs,
                               [](double t, const MapSegment& s) { return t < s.from; });
    // upper_bound gives the first segment that starts after oldMs, so the one before it applies.
    // With segments from 0 and 1000, a time of 1000 takes the second, while -5 has nothing before
    // it and stays on the first.
    if (it != segments.begin()) {
        --it;
    }
    return &*it;
}

TimingMap TimingMap::shifted(double offset) const {
    // An empty map has no segment to carry the offset, so a default one (rate 1, offset 0) stands
    // in for the identity.
    TimingMap map = segments.empty() ? TimingMap{{MapSegment{}}} : *this;
    for (auto& segment : map.segments) {
        segment.offset += offset;
    }
    return map;
}

std::optional<TimingMap> TwoPointMap(double oldFirst, double newFirst, double oldLast,
                                     double newLast) {
    // Equal old times divide by zero, which gives an infinity or a NaN; isfinite below turns both
    // away.
    const double rate = (newLast - newFirst) / (oldLast - oldFirst);
    if (!std::isfinite(rate) || !(rate > 0)) {
        return std::nullopt;
    }
    // The offset is solved so that oldFirst lands on newFirst: 1000 to 3000 and 5000 to 11000 give
    // rate 2 and offset 1000.
    return TimingMap{{MapSegment{oldFirst, rate, newFirst - oldFirst * rate}}};
}

std::optional<TimingMap> FrameRateMap(double fromFps, double toFps) {
    const double rate = fromFps / toFps;
    if (!std::isfinite(rate) || !(rate > 0)) {
        return std::nullopt;
    }
    return TimingMap{{MapSegment{0, rate, 0}}};
}

} // namespace timing
