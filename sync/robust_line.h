// SPDX-License-Identifier: GPL-3.0-or-later
// A straight line through points of which some lie far off it.
#pragma once

#include <optional>
#include <span>

namespace syncing {

struct Line {
    double intercept = 0;
    double slope = 0;
};

// The line through two of the points that passes within tolerance of the most of them, fitted
// again to those by least squares; none when fewer than minPoints (and two fifths of all)
// agree.
std::optional<Line> RobustLine(std::span<const double> x, std::span<const double> y,
                               double tolerance, std::size_t minPoints = 3);

} // namespace syncing
