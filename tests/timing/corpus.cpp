// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "document/utf8.h"

namespace testing_corpus {

// Reads a corpus file in binary mode and returns its lines as UTF-8 without their line ends,
// throwing when the file can't be opened.
std::vector<std::string> ReadLines(const std::string& name, Bytes bytes) {
    std::ifstream in(std::string(VARNOLI_CORPUS_DIR) + "/" + name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("corpus file missing: " + name);
    }
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (bytes == Bytes::Latin1 && byte >= 0x80) {
            std::array<char, 4> utf8{};
            // A Latin-1 byte is its own code point, so 0xE9 becomes C3 A9; only the bytes written
            // are appended.
            text.append(utf8.data(), document::EncodeCharacter(byte, utf8.data()));
        } else {
            text += c;
        }
    }
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // A final line feed adds no empty line, and an empty file gives none.
    while (begin < text.size()) {
        auto end = text.find('\n', begin);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        auto length = end - begin;
        // Only a carriage return before a line feed is dropped; a lone one stays in the text.
        if (!last && length > 0 && text[end - 1] == '\r') {
            --length;
        }
        lines.push_back(text.substr(begin, length));
        begin = end + 1;
    }
    return lines;
}

} // namespace testing_corpus
