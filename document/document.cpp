#include "document/document.h"

#include <cstring>
#include <functional>

namespace document {
Document::Document(std::string text, Encoding encoding, std::size_t lineFeeds)
    : m_encoding(encoding) {
    m_spans.reserve(lineFeeds + 1);
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t begin = 0;
    while (begin < size) {
        const void* found = std::memchr(data + begin, '\n', size - begin);
        const std::size_t lineFeed =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
        std::size_t end = lineFeed;
        if (found && end > begin && data[end - 1] == '\r') {
            --end;
        }
        m_spans.push_back(
            {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), 0});
        begin = lineFeed + 1;
    }
    m_text = std::make_shared<const std::string>(std::move(text));
}

Document::Builder::Builder(const Document& source) {
    m_document.m_text = source.m_text;
    m_document.m_encoding = source.m_encoding;
}

void Document::Builder::reserve(std::size_t lines, std::size_t arenaBytes) {
    m_document.m_spans.reserve(lines);
    m_document.m_arena.reserve(arenaBytes);
}

void Document::Builder::add(std::string_view line) {
    const std::string& text = *m_document.m_text;
    // Compared as addresses: a view into the text lies within its bytes.
    if (std::less_equal<>()(text.data(), line.data()) &&
        std::less_equal<>()(line.data() + line.size(), text.data() + text.size())) {
        const auto at = static_cast<std::size_t>(line.data() - text.data());
        m_document.m_spans.push_back(
            {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(line.size()), 0});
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
    m_document.m_spans.push_back(
        {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length), 1});
}

Document FromLines(const std::vector<std::string_view>& lines, Encoding encoding) {
    Document::Builder builder{Document({}, encoding)};
    for (const std::string_view line : lines) {
        builder.add(line);
    }
    return builder.finish();
}

} // namespace document
