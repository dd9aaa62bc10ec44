// SPDX-License-Identifier: GPL-3.0-or-later
// Independent pieces of work spread over the cores.
#pragma once

#include <cstddef>
#include <functional>

namespace syncing {

// Runs task(0) .. task(count - 1), each once, wherever a thread is free; returns when all are
// done. What a task throws is thrown here (the first one caught), once every thread has ended.
void ForEachIndex(std::size_t count, const std::function<void(std::size_t)>& task);

} // namespace syncing
