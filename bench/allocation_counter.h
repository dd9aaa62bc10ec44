// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the heap allocations of the running program, for benchmarks that report them.
#pragma once

#include <cstdint>

namespace bench {

std::uint64_t AllocationCount();

} // namespace bench
