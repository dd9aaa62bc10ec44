// SPDX-License-Identifier: GPL-3.0-or-later
// A straight line through points of which some lie far off it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace syncing {

struct Line {
    double intercept = 0;
    double slope = 0;
    std::size_t points = 0; // that it was fitted to, each place once
};

// The line through two of the points that passes within tolerance of the most of them, fitted
// again to those by least squares; none when fewer than minPoints (and two fifths of all)
// agree. Points of the same x are alternatives for one place (several peaks of one stretch):
// they count as one point, the one nearest the line.
// The least-squares line through all of the points (not empty); flat when they share one x.
Line LeastSquares(std::span<const double> x, std::span<const double> y);

std::optional<Line> RobustLine(std::span<const double> x, std::span<const double> y,
                               double tolerance, std::size_t minPoints = 3);

} // namespace syncing
