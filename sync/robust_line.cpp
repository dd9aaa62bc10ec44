// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/robust_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace syncing {

// Fits a straight line to points of which many may be wrong. RobustLine tries the line through
// each pair of points, keeps the largest set of places that one of them passes near, and gives
// that set to LeastSquares for the final line. The time grows with the cube of the number of
// points, so it suits small sets.
Line LeastSquares(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = x.size();
    double mx = 0;
    double my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxy = 0;
    double sxx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // With a single x there is no slope to find, and the division would be 0 / 0.
    const double slope = sxx > 0 ? sxy / sxx : 0;
    return Line{my - slope * mx, slope, n};
}

std::optional<Line> RobustLine(std::span<const double> x, std::span<const double> y,
                               double tolerance, std::size_t minPoints) {
    const std::size_t n = x.size();
    // The points by x, so that the alternatives for one place lie together.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return x[a] < x[b]; });
    std::size_t places = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Counts distinct x, comparing neighbours in sorted order: x of 1, 1, 2 makes two places.
        places += i == 0 || x[order[i]] != x[order[i - 1]] ? 1 : 0;
    }
    // Each place's point nearest the line, if within tolerance.
    const auto inliersOf = [&](double x0, double y0, double slope, std::vector<std::size_t>& out) {
        out.clear();
        double nearest = 0;
        for (std::size_t o = 0; o < n; ++o) {
            const std::size_t i = order[o];
            const double distance = std::abs(y0 + slope * (x[i] - x0) - y[i]);
            if (distance > tolerance) {
                continue;
            }
            // Equal x are adjacent in this order, so comparing with the last point kept is enough
            // to hold one per place.
            if (!out.empty() && x[out.back()] == x[i]) {
                if (distance < nearest) {
                    out.back() = i;
                    nearest = distance;
                }
            } else {
                out.push_back(i);
                nearest = distance;
            }
        }
    };
    std::vector<std::size_t> bestInliers;
    std::vector<std::size_t> inliers;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            // Two alternatives for one place give no slope; the division below would be by zero.
            if (x[b] == x[a]) {
                continue;
            }
            inliersOf(x[a], y[a], (y[b] - y[a]) / (x[b] - x[a]), inliers);
            // On a tie the earlier pair stays.
            if (inliers.size() > bestInliers.size()) {
                bestInliers = inliers;
            }
        }
    }
    // The share is of places, not points, rounded down: 32 places need 12, while 9 or fewer need
    // no more than 3, so the default minPoints decides.
    if (bestInliers.size() < std::max(minPoints, places * 2 / 5)) {
        return std::nullopt;
    }
    std::vector<double> inX;
    std::vector<double> inY;
    for (const auto i : bestInliers) {
        inX.push_back(x[i]);
        inY.push_back(y[i]);
    }
    // The points are not chosen again after this fit, so one of them may end up slightly beyond
    // tolerance.
    return LeastSquares(inX, inY);
}

} // namespace syncing
