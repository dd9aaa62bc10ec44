// SPDX-License-Identifier: GPL-3.0-or-later
// The little of UTF-8 that the timing core needs: characters, Latin-1 case and letters.
#pragma once

#include <cstddef>
#include <string_view>

namespace timing {

struct Character {
    char32_t code = 0;      // the code point, or kNoCharacter for a byte that starts none
    std::size_t length = 1; // bytes taken, at least 1
};

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character that starts at text[at], at < text.size(). A byte that cannot start a valid
// sequence, or a sequence cut short, takes its bytes as one character of its own, so any
// input splits into characters.
Character DecodeCharacter(std::string_view text, std::size_t at);
inline Character CharacterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    return lead < 0x80 ? Character{lead, 1} : DecodeCharacter(text, at);
}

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

// Writes the UTF-8 of code into out (room for 4 bytes) and returns its length.
std::size_t EncodeCharacter(char32_t code, char* out);

} // namespace timing
