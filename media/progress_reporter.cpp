// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/progress_reporter.h"

#include <algorithm>

namespace media {

namespace {
// Finer steps than this are not worth a call: a progress bar has a few hundred pixels.
constexpr double kStep = 0.002;
} // namespace

// The function is held by reference, so it must outlive the reporter.
ProgressReporter::ProgressReporter(const std::function<void(double)>& progress, double from,
                                   double to)
    : m_progress(progress), m_from(from), m_to(to) {}

// m_told is kept: when the parts start over, nothing is told until the new total passes the last
// one told.
void ProgressReporter::setParts(std::size_t parts) {
    std::lock_guard lock(m_mutex);
    m_parts.assign(parts, 0.0);
    m_sum = 0;
}

void ProgressReporter::report(std::size_t part, double fraction) {
    std::lock_guard lock(m_mutex);
    // Also keeps the division below from a count of 0 before setParts.
    if (part >= m_parts.size()) {
        return;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= m_parts[part]) {
        return;
    }
    m_sum += fraction - m_parts[part];
    m_parts[part] = fraction;
    tell(m_from + (m_to - m_from) * m_sum / static_cast<double>(m_parts.size()));
}

void ProgressReporter::reportWhole(double fraction) {
    std::lock_guard lock(m_mutex);
    tell(fraction);
}

// Runs with m_mutex held, so progress must not call back into the reporter.
void ProgressReporter::tell(double whole) {
    whole = std::clamp(whole, 0.0, 1.0);
    // The end is told even within a step of the last call: 1.0 after 0.999, but once only.
    if (!m_progress || (whole < m_told + kStep && !(whole == 1.0 && m_told < 1.0))) {
        return;
    }
    m_told = whole;
    m_progress(whole);
}

} // namespace media
