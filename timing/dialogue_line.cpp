// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/dialogue_line.h"

#include <algorithm>
#include <span>

namespace timing {
namespace {

// Cleans dialogue lines one cue at a time and builds new text only for the lines that gain
// something. add trims and gathers lines; endCue asks the finder for marks, applies those on
// earlier cues through rewrite, then writes the cue's own lines and keeps the ones a later cue may
// still mark. Line numbers in marks and in m_keptFrom count only the lines given to add, while
// Written::index is the place in the new document. Lines gathered by add stay unwritten until
// endCue runs, so it must follow the last add.
bool IsBefore(const OpeningMark& a, const OpeningMark& b) {
    return a.line < b.line || (a.line == b.line && a.offset < b.offset);
}

} // namespace

std::string_view TrimSpaces(std::string_view line) {
    if (line.empty() || (line.front() != ' ' && line.back() != ' ')) {
        return line;
    }
    const auto first = line.find_first_not_of(' ');
    // A line of spaces alone has no first or last byte of text to measure between, so it becomes
    // an empty line here.
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

void DialogueWriter::add(std::string_view line) {
    // Only the document's first line may hold the mark: nothing has been written before it.
    if (m_lines.size() == 0 && m_cue.empty() && line.starts_with(kByteOrderMark)) {
        m_bom = kByteOrderMark;
        line.remove_prefix(m_bom.size());
    }
    m_cue.push_back(TrimSpaces(line));
}

void DialogueWriter::endCue() {
    m_marks.clear();
    if (m_addMarks) {
        m_finder.findIn(m_nextLine, m_cue, m_marks);
    }
    auto mark = m_marks.begin();
    // This relies on marks in text order: those for earlier cues stand first, and after the loop
    // mark points at the first one of this cue.
    for (; mark != m_marks.end() && mark->line < m_nextLine; ++mark) {
        rewrite(*mark);
    }
    const auto cueMarks = mark;
    std::string& arena = m_lines.arena();
    const std::size_t firstIndex = m_lines.size();
    // Held here: the writes below may not change them, which the compiler cannot know.
    const std::span<const std::string_view> cue = m_cue;
    const auto marksEnd = m_marks.end();
    for (std::size_t k = 0; k < cue.size(); ++k) {
        auto end = mark;
        while (end != marksEnd && end->line == m_nextLine + k) {
            ++end;
        }
        const std::string_view prefix = m_lines.size() == 0 ? m_bom : std::string_view();
        if (mark == end && prefix.empty()) {
            m_lines.add(cue[k]);
        } else if (end - mark == 1 && mark->offset == 0 && prefix.empty()) {
            // One mark at the line's start, as most lines that gain one: no walk over marks.
            const std::size_t begin = arena.size();
            arena.append(mark->marks).append(cue[k]);
            m_lines.addFromArena(begin);
        } else {
            const std::size_t begin = arena.size();
            if (!prefix.empty()) {
                arena += prefix;
            }
            AppendWithMarks(arena, cue[k], {mark, end});
            m_lines.addFromArena(begin);
        }
        mark = end;
    }

    const std::size_t first = m_addMarks ? m_finder.firstKeptLine() : 0;
    if (m_addMarks && (!m_kept.empty() || first < m_nextLine + m_cue.size())) {
        // Keep what a later cue may still mark, and nothing before it.
        const std::size_t drop = std::min(m_kept.size(), first - std::min(first, m_keptFrom));
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(drop));
        m_keptFrom += drop;
        std::erase_if(m_keptMarks, [&](const OpeningMark& kept) { return kept.line < first; });
        if (m_kept.empty()) {
            m_keptFrom = std::max(first, m_nextLine);
        }
        // Kept lines must stay consecutive, as rewrite finds them by subtraction. Those left end
        // just before m_nextLine, so k starts at 0; with none left, k starts at the first line
        // still open, such as 1 when first is m_nextLine + 1.
        for (std::size_t k = m_keptFrom + m_kept.size() - m_nextLine; k < m_cue.size(); ++k) {
            const std::size_t index = firstIndex + k;
            m_kept.push_back({index, m_cue[k], index == 0 ? m_bom : std::string_view()});
        }
        for (auto kept = cueMarks; kept != m_marks.end(); ++kept) {
            if (kept->line >= m_keptFrom) {
                m_keptMarks.push_back(*kept);
            }
        }
    }
    m_nextLine += m_cue.size();
    m_cue.clear();
}

// A mark on a line of an earlier cue: that line is written again with all its marks.
void DialogueWriter::rewrite(const OpeningMark& mark) {
    // The first test also keeps the subtraction in the second from wrapping. A mark on a line that
    // is no longer kept is dropped.
    if (mark.line < m_keptFrom || mark.line - m_keptFrom >= m_kept.size()) {
        return;
    }
    const Written& line = m_kept[mark.line - m_keptFrom];
    const auto at = std::upper_bound(m_keptMarks.begin(), m_keptMarks.end(), mark, IsBefore);
    m_keptMarks.insert(at, mark);
    const auto begin = std::find_if(m_keptMarks.begin(), m_keptMarks.end(),
                                    [&](const OpeningMark& m) { return m.line == mark.line; });
    const auto end = std::find_if(begin, m_keptMarks.end(),
                                  [&](const OpeningMark& m) { return m.line != mark.line; });
    std::string& arena = m_lines.arena();
    const std::size_t from = arena.size();
    // The line is rebuilt from its trimmed text and not from what was written before, because the
    // offsets of all its marks, old and new, count in the trimmed text.
    arena += line.prefix;
    AppendWithMarks(arena, line.text, {begin, end});
    m_lines.replaceFromArena(line.index, from);
}

} // namespace timing
