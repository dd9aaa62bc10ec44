// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of work done in parts on several threads, told as one fraction that only grows.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace media {

class ProgressReporter {
public:
    // The parts' fractions make up [from, to] of the whole, each part an equal share.
    ProgressReporter(const std::function<void(double)>& progress, double from, double to);

    void setParts(std::size_t parts);
    // Called from the thread that does that part; never calls progress concurrently.
    void report(std::size_t part, double fraction);
    // Directly a fraction of the whole.
    void reportWhole(double fraction);

private:
    void tell(double whole);

    const std::function<void(double)>& m_progress;
    double m_from;
    double m_to;
    std::mutex m_mutex;
    std::vector<double> m_parts;
    double m_sum = 0;
    double m_told = -1;
};

} // namespace media
