// SPDX-License-Identifier: GPL-3.0-or-later
// When each cue of a document shows, read from its timing lines.
#pragma once

#include <cstddef>
#include <vector>

#include "document/document.h"

namespace timing {

struct CueTime {
    double start = 0; // milliseconds
    double end = 0;
    std::size_t line = 0; // the timing line's index in the document

    bool operator==(const CueTime&) const = default;
};

// Every timing line whose two times read, in document order; the others are left out.
std::vector<CueTime> ReadCueTimes(const document::Document& document);

} // namespace timing
