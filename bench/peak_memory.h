// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of one piece of work, measured in a child process of its own.
#pragma once

#include <functional>

namespace bench {

// How far the resident set of a fresh child grows at its peak while it runs work, in bytes.
long PeakGrowth(const std::function<void()>& work);

} // namespace bench
