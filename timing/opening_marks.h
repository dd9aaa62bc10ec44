// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Spanish opening marks "¡" and "¿" go in the text of one cue.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace timing {

// Opening marks to insert into one line of a cue, before the byte at offset.
struct OpeningMark {
    std::size_t line = 0;   // index of the line within the cue
    std::size_t offset = 0; // byte offset within that line
    std::string_view marks; // "¡", "¿", "¡¿" or "¿¡", in the order they are written

    bool operator==(const OpeningMark&) const = default;
};

// Finds the opening marks that the cue's text lacks. cue holds the UTF-8 lines after a
// timing line up to the next timing line, each as it will be written: the caller trims them
// first (spaces at their ends are skipped all the same), and offsets count in them. Each
// closing run of "?" and "!" gets the marks it needs at the start of its sentence or clause,
// unless they already stand in that sentence or the sentence began in an earlier cue. marks
// is cleared and refilled in text order, so one container serves every cue of a document
// and nothing is allocated once it has grown.
void FindOpeningMarks(std::span<const std::string_view> cue, std::vector<OpeningMark>& marks);

// Appends text to out with marks inserted; marks are those of one line, in offset order.
void AppendWithMarks(std::string& out, std::string_view text, std::span<const OpeningMark> marks);

} // namespace timing
