// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Spanish opening marks "¡" and "¿" go in a document's dialogue.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace timing {

// Opening marks to insert into one line, before the byte at offset.
struct OpeningMark {
    std::size_t line = 0;   // the line, in the caller's count of dialogue lines
    std::size_t offset = 0; // byte offset within that line
    std::string_view marks; // "¡", "¿", "¡¿" or "¿¡", in the order they are written

    bool operator==(const OpeningMark&) const = default;
};

// Reads the dialogue as one stream of sentences, cue after cue, and finds the opening marks
// that it lacks. Each closing run of "?" and "!" gets the marks it needs at the start of its
// sentence or clause, unless they already stand in that sentence. A sentence may run across
// cues: its mark then goes on a line of an earlier cue. Linear in the text's length.
class OpeningMarkFinder {
public:
    // shortWay: a cue whose lines each end a sentence of their own may be read line by line;
    // without it every cue takes the whole scan, which gives the same marks (for the tests).
    explicit OpeningMarkFinder(bool shortWay = true);
    ~OpeningMarkFinder();
    OpeningMarkFinder(const OpeningMarkFinder&) = delete;
    OpeningMarkFinder& operator=(const OpeningMarkFinder&) = delete;

    // cue holds the UTF-8 lines after a timing line up to the next timing line, each as it
    // will be written (trimmed; offsets count in them); firstLine is the number of its first
    // line, each cue's lines numbered on from the last cue's. marks is cleared and refilled in
    // text order: first any marks on lines of earlier cues, then those of this cue. One
    // container serves every cue, so nothing is allocated once it has grown.
    void findIn(std::size_t firstLine, std::span<const std::string_view> cue,
                std::vector<OpeningMark>& marks);

    // The first line that a later cue may still put a mark on.
    std::size_t firstOpenLine();
    // That line or an earlier one, known without reading the cues whose reading waits for a
    // later cue: the lines to keep, for whoever writes them.
    std::size_t firstKeptLine() const { return m_firstKept; }

    struct Sentence;

private:
    std::unique_ptr<Sentence> m_sentence;
    bool m_shortWay;
    // Known as each cue is read, for a writer that asks after every cue.
    std::size_t m_firstKept = 0;
};

// Appends text to out with marks inserted; marks are those of one line, in offset order.
void AppendWithMarks(std::string& out, std::string_view text, std::span<const OpeningMark> marks);

} // namespace timing
