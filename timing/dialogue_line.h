// SPDX-License-Identifier: GPL-3.0-or-later
// Clean-up of the lines that are not timing lines, with the Spanish opening marks.
#pragma once

#include <string_view>
#include <vector>

#include "document/document.h"
#include "timing/opening_marks.h"

namespace timing {

// The UTF-8 byte-order mark that may open a document's first line. It is not text: the
// clean-up trims and marks what follows it, and it stays first.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line without the spaces (U+0020 only) at both ends.
std::string_view TrimSpaces(std::string_view line);

// Writes the lines that are not timing lines into a new document: each trimmed and, with
// addMarks, with the opening marks "¡" and "¿" that its sentences lack. A cue is written
// once it is whole, since a mark may go on an earlier line of it, or of an earlier cue when
// a sentence runs across cues: that line is then written again. Lines that gain nothing stay
// views into the old document's text.
class DialogueWriter {
public:
    DialogueWriter(document::Document::Builder& lines, bool addMarks)
        : m_lines(lines), m_addMarks(addMarks) {}

    // The next line of the old document that is not a timing line.
    void add(std::string_view line);
    // Writes the lines added since the last call: before each timing line, and at the end.
    void endCue();

private:
    struct Written {
        std::size_t index;       // in the new document
        std::string_view text;   // trimmed
        std::string_view prefix; // the byte-order mark, on the first line
    };

    void rewrite(const OpeningMark& mark);

    document::Document::Builder& m_lines;
    bool m_addMarks;
    OpeningMarkFinder m_finder;
    std::vector<std::string_view> m_cue; // the trimmed lines since the last timing line
    std::vector<OpeningMark> m_marks;
    std::string_view m_bom;
    std::size_t m_nextLine = 0; // the number of the cue's first line
    // The lines, from line m_keptFrom on, that a later cue may still mark, and their marks.
    std::vector<Written> m_kept;
    std::vector<OpeningMark> m_keptMarks;
    std::size_t m_keptFrom = 0;
};

} // namespace timing
