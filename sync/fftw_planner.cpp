// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/fftw_planner.h"

namespace syncing {

std::mutex& FftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace syncing
