// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/robust_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace syncing {

std::optional<Line> RobustLine(std::span<const double> x, std::span<const double> y,
                               double tolerance, std::size_t minPoints) {
    const std::size_t n = x.size();
    std::vector<std::size_t> bestInliers;
    std::vector<std::size_t> inliers;
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            if (x[b] == x[a]) {
                continue;
            }
            const double slope = (y[b] - y[a]) / (x[b] - x[a]);
            inliers.clear();
            for (std::size_t i = 0; i < n; ++i) {
                if (std::abs(y[a] + slope * (x[i] - x[a]) - y[i]) <= tolerance) {
                    inliers.push_back(i);
                }
            }
            if (inliers.size() > bestInliers.size()) {
                bestInliers = inliers;
            }
        }
    }
    if (bestInliers.size() < std::max(minPoints, n * 2 / 5)) {
        return std::nullopt;
    }
    double mx = 0;
    double my = 0;
    for (const auto i : bestInliers) {
        mx += x[i];
        my += y[i];
    }
    mx /= static_cast<double>(bestInliers.size());
    my /= static_cast<double>(bestInliers.size());
    double sxy = 0;
    double sxx = 0;
    for (const auto i : bestInliers) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    return Line{my - slope * mx, slope};
}

} // namespace syncing
