// SPDX-License-Identifier: GPL-3.0-or-later
// A map from a subtitle's old times to new ones: a rate and an offset, piecewise where the
// film has a cut.
#pragma once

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
    // The same map with every new time moved by offset.
    TimingMap shifted(double offset) const;

    bool operator==(const TimingMap&) const = default;
};

} // namespace timing
