// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/utf8.h"

namespace timing {

// Byte by byte, with no character decoded: a capital of Latin-1 folds to a letter of as many
// bytes ("A" to "a", "\xC3\x89" to "\xC3\xA9"), so the word stands in exactly its own length,
// and bytes that make no character never equal those of a word, which is valid UTF-8.
std::size_t FoldedWordLength(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[at + i]);
        // Most bytes equal the word's, which holds no capital to fold.
        if (byte == static_cast<unsigned char>(word[i])) {
            continue;
        }
        if (byte >= 'A' && byte <= 'Z') {
            byte += 'a' - 'A';
        } else if (byte >= 0x80 && byte <= 0x9E && byte != 0x97 && i > 0 &&
                   static_cast<unsigned char>(text[at + i - 1]) == 0xC3) {
            // U+00C0 to U+00DE but "×" (0xC3 0x97).
            byte += 0x20;
        }
        if (byte != static_cast<unsigned char>(word[i])) {
            return 0;
        }
    }
    const std::size_t end = at + word.size();
    if (end == text.size()) {
        return word.size();
    }
    const auto next = static_cast<unsigned char>(text[end]);
    if (next < 0x80) {
        return (next | 0x20) >= 'a' && (next | 0x20) <= 'z' ? 0 : word.size();
    }
    return IsLetter(CharacterAt(text, end).code) ? 0 : word.size();
}

} // namespace timing
