// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/document.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

namespace document {
namespace {

// Calls take with the position of every LF in text, in order.
template <typename Take> void ForEachLineFeed(const char* text, std::size_t size, Take take) {
    const char* const end = text + size;
    for (const char* at = text; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            return;
        }
        take(static_cast<std::size_t>(at - text));
    }
}

} // namespace

Document::Document(std::string text, Encoding encoding, std::size_t lineFeeds)
    : m_encoding(encoding) {
    // One more than the LFs, for a last line that has none.
    m_spans.reserve(lineFeeds + 1);
    const char* const data = text.data();
    std::size_t begin = 0;
    ForEachLineFeed(data, text.size(), [&](std::size_t lineFeed) {
        // In "a\r\nb" the LF is at 2 with a CR before it, so the line is offset 0, length 1, and
        // the next begins at 3. The test against begin keeps an empty line from looking at a byte
        // before its own start.
        const std::size_t end =
            lineFeed > begin && data[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        m_spans.push_back(
            {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), 0});
        begin = lineFeed + 1;
    });
    if (begin < text.size()) {
        m_spans.push_back({static_cast<std::uint32_t>(begin),
                           static_cast<std::uint32_t>(text.size() - begin), 0});
    }
    // Moved only now, since data points into text until here; the spans hold offsets and stay
    // right wherever the bytes end up.
    m_text = std::make_shared<const std::string>(std::move(text));
}

// Sharing the text lets unchanged lines keep their offsets without a copy. The source is held by
// pointer and must outlive the builder's use of it.
Document::Builder::Builder(const Document& source) : m_source(&source) {
    m_document.m_text = source.m_text;
    m_document.m_encoding = source.m_encoding;
}

Document::Builder Document::Builder::OverwritingLinesOf(Document& source) {
    Builder builder(source);
    builder.m_overwritten = &source.m_spans;
    return builder;
}

void Document::Builder::reserve(std::size_t lines, std::size_t arenaBytes) {
    table().reserve(lines);
    m_document.m_arena.reserve(arenaBytes);
}

std::string_view Document::Builder::source(std::size_t index) {
    // Written over, the source's line index is gone once the new line index is added.
    assert(!m_overwritten || index >= m_size);
#ifndef NDEBUG
    m_read = std::max(m_read, index + 1);
#endif
    return (*m_source)[index];
}

// Written over, slots below the old line count are replaced and later ones appended; with a table
// of its own, m_size equals its size and each line is appended.
void Document::Builder::push(Span span) {
    // Written over, the new line may only take the place of a source line already read.
    assert(!m_overwritten || m_size < m_read || m_size >= m_source->size());
    std::vector<Span>& spans = table();
    if (m_size < spans.size()) {
        spans[m_size] = span;
    } else {
        spans.push_back(span);
    }
    ++m_size;
}

void Document::Builder::add(std::string_view line) {
    const std::string& text = *m_document.m_text;
    // Compared as addresses: a view into the text lies within its bytes.
    if (std::less_equal<>()(text.data(), line.data()) &&
        std::less_equal<>()(line.data() + line.size(), text.data() + text.size())) {
        const auto at = static_cast<std::size_t>(line.data() - text.data());
        push({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(line.size()), 0});
        return;
    }
    const std::size_t begin = arena().size();
    arena().append(line);
    addFromArena(begin);
}

// The line is everything in the arena from begin to its end. Past the limit no line is added, so
// later indexes shift, and fits() must be checked before the result is used.
void Document::Builder::addFromArena(std::size_t begin) {
    const std::size_t length = arena().size() - begin;
    if (arena().size() > kMaxTextBytes) {
        m_fits = false;
        return;
    }
    push({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), 1});
}

// The bytes of the line's former text stay in the arena, with no span pointing at them.
void Document::Builder::replaceFromArena(std::size_t index, std::size_t begin) {
    const std::size_t length = arena().size() - begin;
    if (arena().size() > kMaxTextBytes || index >= m_size) {
        m_fits = false;
        return;
    }
    table()[index] = {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), 1};
}

Document Document::Builder::finish() {
    if (m_overwritten) {
        m_document.m_spans = std::move(*m_overwritten);
        // A moved-from vector has unspecified contents, so clearing is what leaves the source with
        // no lines.
        m_overwritten->clear();
        m_overwritten = nullptr;
    }
    // Drops old spans left over when fewer lines were added than the source had: 5 written over by
    // 3 leaves 3.
    m_document.m_spans.resize(m_size);
    return std::move(m_document);
}

} // namespace document
