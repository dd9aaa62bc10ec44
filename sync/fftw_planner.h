// SPDX-License-Identifier: GPL-3.0-or-later
// FFTW's planner is not thread-safe, running a plan is: every plan is made and destroyed
// under this one lock, whatever unit of the library makes it. The media module holds a copy of
// the speech detector and so a lock of its own; the program reads a film's speech and aligns
// it one after the other, never at once.
#pragma once

#include <mutex>

namespace syncing {

std::mutex& FftwPlannerMutex();

} // namespace syncing
