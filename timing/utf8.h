// SPDX-License-Identifier: GPL-3.0-or-later
// What the timing core asks of characters beyond their UTF-8: Latin-1 case and letters.
#pragma once

#include <cstddef>
#include <string_view>

#include "document/utf8.h"

namespace timing {

using document::Character;
using document::CharacterAt;
using document::EncodeCharacter;
using document::kNoCharacter;

// Lower case of the capitals of Latin-1, accented ones included ("É" gives "é").
inline char32_t FoldCase(char32_t code) {
    return (code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)
               ? code + 0x20
               : code;
}

// A Latin letter: ASCII, and U+00C0 to U+027F but "×" and "÷".
inline bool IsLetter(char32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= 0xC0 && code <= 0x27F && code != 0xD7 && code != 0xF7);
}
inline bool IsLowerCase(char32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= 0xDF && code <= 0xFF && code != 0xF7);
}
inline bool IsUpperCase(char32_t code) {
    return FoldCase(code) != code;
}

// The length of word at text[at] when it stands there whole (no letter follows), compared
// without case; word is in lower case. 0 otherwise.
std::size_t FoldedWordLength(std::string_view text, std::size_t at, std::string_view word);

} // namespace timing
