// SPDX-License-Identifier: GPL-3.0-or-later
// FFTW's planner is not thread-safe, running a plan is: every plan is made and destroyed
// under this one lock, whatever unit of the library makes it.
#pragma once

#include <mutex>

namespace syncing {

std::mutex& FftwPlannerMutex();

} // namespace syncing
