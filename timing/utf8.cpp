// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/utf8.h"

namespace timing {

std::size_t FoldedWordLength(std::string_view text, std::size_t at, std::string_view word) {
    const std::size_t begin = at;
    for (std::size_t i = 0; i < word.size();) {
        if (at >= text.size()) {
            return 0;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto wanted = static_cast<unsigned char>(word[i]);
        if (byte < 0x80 && wanted < 0x80) {
            if (FoldCase(byte) != wanted) {
                return 0;
            }
            ++at;
            ++i;
            continue;
        }
        const Character mine = CharacterAt(text, at);
        const Character theirs = CharacterAt(word, i);
        if (FoldCase(mine.code) != theirs.code) {
            return 0;
        }
        at += mine.length;
        i += theirs.length;
    }
    return at == text.size() || !IsLetter(CharacterAt(text, at).code) ? at - begin : 0;
}

} // namespace timing
