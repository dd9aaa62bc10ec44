// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, the document's encoding: one character decoded or encoded at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace document {

struct Character {
    char32_t code = 0;      // the code point, or kNoCharacter for bytes that make none
    std::size_t length = 1; // bytes taken, at least 1
};

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

inline bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts: 1 for ASCII and for a byte that starts none.
inline std::size_t SequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0xC2 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF5 ? 4 : 1;
}

// The character that starts at text[at], at < text.size(), read strictly: no overlong form,
// no surrogate, nothing beyond U+10FFFF. Bytes that make no character give kNoCharacter with
// the length of the longest start of a valid sequence there (at least 1), so any input
// splits into characters.
Character DecodeCharacter(std::string_view text, std::size_t at);
inline Character CharacterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    return lead < 0x80 ? Character{lead, 1} : DecodeCharacter(text, at);
}

inline std::size_t EncodedLength(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 of code (at most U+10FFFF) into out (room for 4 bytes) and returns its
// length.
std::size_t EncodeCharacter(char32_t code, char* out);

} // namespace document
