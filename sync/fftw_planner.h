// SPDX-License-Identifier: GPL-3.0-or-later
// FFTW's planner is not thread-safe, running a plan is. libfftw3 is one library for the whole
// process, the program and the media module (which holds a copy of this library) alike, so
// FFTW's own lock guards every plan made or destroyed there; a lock of each copy would guard
// only that copy's plans, and a film's speech read on one thread while another aligns would
// plan in both copies at once.
#pragma once

namespace syncing {

// Before every plan is made or destroyed: the first call in each copy turns FFTW's lock on.
void MakeFftwPlannerThreadSafe();

} // namespace syncing
