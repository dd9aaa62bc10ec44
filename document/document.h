// SPDX-License-Identifier: GPL-3.0-or-later
// The document: the lines of a text file as UTF-8, kept in one shared buffer with a span per
// line, plus an arena for the lines that a pass rewrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace document {

// The encoding a file was read in, and is written back in.
enum class Encoding {
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
    Utf32LittleEndian,
    Utf32BigEndian,
    Windows1252,
};

// Spans are 32-bit, so the text and the arena each hold less than 2 GiB.
constexpr std::size_t kMaxTextBytes = INT32_MAX;
// What a line costs beside its text.
constexpr std::size_t kBytesPerLine = 8;

class Document {
public:
    // An empty document in UTF-8, as before any load.
    Document() = default;
    // Splits UTF-8 text into lines: LF ends a line, together with one CR directly before it;
    // any other CR stays in the line. A line end at the very end adds no empty line.
    // lineFeeds, when known, sizes the span table at once. text holds at most
    // kMaxTextBytes bytes.
    Document(std::string text, Encoding encoding, std::size_t lineFeeds = 0);

    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Span span = m_spans[index];
        const char* store = span.inArena ? m_arena.data() : m_text->data();
        return {store + span.offset, span.length};
    }
    Encoding encoding() const { return m_encoding; }

    class Builder;

private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length : 31;
        std::uint32_t inArena : 1;
    };
    static_assert(sizeof(Span) == kBytesPerLine);

    std::shared_ptr<const std::string> m_text = std::make_shared<const std::string>();
    std::string m_arena;
    std::vector<Span> m_spans;
    Encoding m_encoding = Encoding::Utf8;
};

// Makes a new document line by line from an old one: lines that stand in the old document's
// text stay spans into it, new text goes into the new document's own arena.
class Document::Builder {
public:
    explicit Builder(const Document& source);
    // The same, writing the new line table over the source's own, so that no second table is
    // needed: line j of the source must have been read through source() before the new line j
    // is added, and is not read after; builds with assertions check both. The source is left
    // with no lines once finish() has run.
    static Builder OverwritingLinesOf(Document& source);

    // Line index of the source document.
    std::string_view source(std::size_t index);
    void reserve(std::size_t lines, std::size_t arenaBytes);
    std::size_t size() const { return m_size; }
    // A line that is a view into the source document; copied only when it stands in the
    // source's arena, which the new document does not share.
    void add(std::string_view line);
    // Append the text of a new line to arena(), then call addFromArena with where it began.
    std::string& arena() { return m_document.m_arena; }
    void addFromArena(std::size_t begin);
    // Points line index, already added, at the text appended to arena() from begin on.
    void replaceFromArena(std::size_t index, std::size_t begin);
    // False when the arena or a line grew too large for the spans.
    bool fits() const { return m_fits; }

    Document finish();

private:
    void push(Span span);
    std::vector<Span>& table() { return m_overwritten ? *m_overwritten : m_document.m_spans; }

    const Document* m_source;
    Document m_document;
    std::vector<Span>* m_overwritten = nullptr; // the source's table, when written over
    std::size_t m_size = 0;
    [[maybe_unused]] std::size_t m_read = 0; // source lines below it were read; for assertions
    bool m_fits = true;
};

} // namespace document
