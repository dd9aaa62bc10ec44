// SPDX-License-Identifier: GPL-3.0-or-later
// A map from a subtitle's old times to new ones: a rate and an offset, piecewise where the
// film has a cut.
#pragma once

#include <optional>
#include <vector>

namespace timing {

// From old time `from` on (up to the next segment's from), new = old * rate + offset. All
// times are milliseconds.
struct MapSegment {
    double from = 0;
    double rate = 1;
    double offset = 0;

    bool operator==(const MapSegment&) const = default;
};

// Segments sorted by from; the first one also applies to every time before its from. An
// empty map is the identity.
struct TimingMap {
    std::vector<MapSegment> segments;

    double operator()(double oldMs) const;
    // The segment that maps oldMs, or nothing for the identity.
    const MapSegment* segmentFor(double oldMs) const;
    // The same map with every new time moved by offset.
    TimingMap shifted(double offset) const;

    bool operator==(const TimingMap&) const = default;
};

// The map through two points: oldFirst goes to newFirst, oldLast to newLast, every other time
// on the line through them. Nothing when the old times are equal or the rate is not positive.
std::optional<TimingMap> TwoPointMap(double oldFirst, double newFirst, double oldLast,
                                     double newLast);
// Subtitles timed for a release at fromFps, shown on one at toFps: every time scaled by
// fromFps / toFps (25 to 23.976 makes them longer). Nothing unless both rates are positive.
std::optional<TimingMap> FrameRateMap(double fromFps, double toFps);

} // namespace timing
