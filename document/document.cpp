// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/document.h"

#include <bit>
#include <cstring>
#include <functional>

namespace document {
namespace {

// Calls take with the position of every LF in text, in order. Eight bytes at a time: lines
// are short, and a call of memchr for each would cost more than the search.
template <typename Take> void ForEachLineFeed(const char* text, std::size_t size, Take take) {
    constexpr std::uint64_t kLow = 0x7F7F'7F7F'7F7F'7F7F;
    constexpr std::uint64_t kLineFeeds = 0x0A0A'0A0A'0A0A'0A0A;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        // The high bit of each byte that is LF, exactly: no carry crosses from one byte into
        // the next.
        const std::uint64_t x = word ^ kLineFeeds;
        std::uint64_t found = ~(((x & kLow) + kLow) | x | kLow);
        if constexpr (std::endian::native == std::endian::big) {
            found = __builtin_bswap64(found);
        }
        while (found != 0) {
            take(i + static_cast<std::size_t>(std::countr_zero(found)) / 8);
            found &= found - 1;
        }
    }
    for (; i < size; ++i) {
        if (text[i] == '\n') {
            take(i);
        }
    }
}

} // namespace

Document::Document(std::string text, Encoding encoding, std::size_t lineFeeds)
    : m_encoding(encoding) {
    m_spans.reserve(lineFeeds + 1);
    const char* const data = text.data();
    std::size_t begin = 0;
    ForEachLineFeed(data, text.size(), [&](std::size_t lineFeed) {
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
    m_text = std::make_shared<const std::string>(std::move(text));
}

Document::Builder::Builder(const Document& source) {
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

void Document::Builder::push(Span span) {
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

void Document::Builder::addFromArena(std::size_t begin) {
    const std::size_t length = arena().size() - begin;
    if (arena().size() > kMaxTextBytes) {
        m_fits = false;
        return;
    }
    push({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), 1});
}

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
        m_overwritten->clear();
        m_overwritten = nullptr;
    }
    m_document.m_spans.resize(m_size);
    return std::move(m_document);
}

Document FromLines(const std::vector<std::string_view>& lines, Encoding encoding) {
    Document::Builder builder{Document({}, encoding)};
    for (const std::string_view line : lines) {
        builder.add(line);
    }
    return builder.finish();
}

} // namespace document
