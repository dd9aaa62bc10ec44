// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/fftw_planner.h"

#include <fftw3.h>

namespace syncing {

void MakeFftwPlannerThreadSafe() {
    // FFTW sets its planner hooks once, under a lock of its own, whichever copy asks first;
    // every plan of either copy is made after its own first call, so none is ever made
    // without them.
    static const bool madeSafe = (fftw_make_planner_thread_safe(), true);
    (void)madeSafe;
}

} // namespace syncing
