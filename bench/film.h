// Generated documents shaped like a film: cue number, timing line, one or two dialogue
// lines, blank line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

std::vector<std::string> GenerateFilm(std::size_t lineCount);

} // namespace bench
