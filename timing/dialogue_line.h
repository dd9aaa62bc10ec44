// Clean-up of the lines that are not timing lines, with the Spanish opening marks.
#pragma once

#include <string>
#include <string_view>

namespace timing {

// Which opening marks have stood in the lines of the current cue so far.
struct CueMarks {
    bool exclamation = false;
    bool question = false;
};

// Trims the spaces at both ends and, with addMarks, puts "¡" or "¿" in front of a line
// that ends in "!" or "?" and lacks its opening mark.
std::string CleanDialogueLine(std::string_view line, bool addMarks);
// The same within a cue: a mark opened on an earlier line of the cue is not added again.
// cue is updated with the marks of this line.
std::string CleanDialogueLine(std::string_view line, bool addMarks, CueMarks& cue);

} // namespace timing
