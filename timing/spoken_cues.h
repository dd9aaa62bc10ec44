// SPDX-License-Identifier: GPL-3.0-or-later
// Which cues stand for something said: a sound description ("[música]", "(risas)"), sung
// lyrics between "♪" and a site's or a subtitler's credit are on screen while nobody speaks,
// so they must not vote on where the speech is. The map found still moves them.
#pragma once

#include <string_view>
#include <vector>

#include "document/document.h"
#include "timing/cue_times.h"

namespace timing {

// Whether a line of a cue's text holds words someone says.
bool IsSpokenLine(std::string_view line);

// The cues of document (as ReadCueTimes reads them) that hold at least one spoken line; all of
// them when none does, so that a file of nothing but descriptions is still aligned as it is.
std::vector<CueTime> SpokenCueTimes(const document::Document& document);

} // namespace timing
