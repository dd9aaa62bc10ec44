// SPDX-License-Identifier: GPL-3.0-or-later
// Clean-up of the lines that are not timing lines, with the Spanish opening marks.
#pragma once

#include <string>
#include <string_view>

namespace timing {

// The UTF-8 byte-order mark that may open a document's first line. It is not text: the
// clean-up trims and marks what follows it, and it stays first.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line without the spaces (U+0020 only) at both ends.
std::string_view TrimSpaces(std::string_view line);

// The clean-up of a line that is a cue's whole text: trims the spaces at both ends and, with
// addMarks, puts in the opening marks "¡" and "¿" that its sentences lack. A leading
// byte-order mark stays in front.
std::string CleanDialogueLine(std::string_view line, bool addMarks);

} // namespace timing
