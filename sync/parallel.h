// SPDX-License-Identifier: GPL-3.0-or-later
// Independent pieces of work spread over the cores.
#pragma once

#include <cstddef>
#include <functional>

namespace syncing {

// The cores this process may run on (its affinity, as taskset sets it), at least 1: every
// parallel part of the program counts them here.
std::size_t UsableCores();

// Runs task(0) .. task(count - 1), each once, wherever a thread is free, on at most threads
// threads (0: UsableCores()), the caller's among them; returns when all are done. Where no
// more threads can be made, those made and the caller's do the work. What a task throws is
// thrown here (the first one caught), once every thread has ended.
void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& task,
                  std::size_t threads = 0);

} // namespace syncing
