// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/utf8.h"

namespace document {

Character DecodeCharacter(std::string_view text, std::size_t at) {
    const char lead = text[at];
    const std::size_t expected = SequenceLength(lead);
    const auto leadByte = static_cast<unsigned char>(lead);
    if (expected == 1) {
        return {leadByte < 0x80 ? leadByte : kNoCharacter, 1};
    }
    char32_t code = leadByte & (0x7F >> expected);
    // The second byte's range is what rules out overlong forms, surrogates and the code
    // points beyond U+10FFFF.
    unsigned char least = leadByte == 0xE0 ? 0xA0 : leadByte == 0xF0 ? 0x90 : 0x80;
    unsigned char most = leadByte == 0xED ? 0x9F : leadByte == 0xF4 ? 0x8F : 0xBF;
    std::size_t length = 1;
    for (; length < expected && at + length < text.size(); ++length) {
        const auto next = static_cast<unsigned char>(text[at + length]);
        if (next < least || next > most) {
            break;
        }
        least = 0x80;
        most = 0xBF;
        code = (code << 6) | (next & 0x3F);
    }
    return {length == expected ? code : kNoCharacter, length};
}

std::size_t EncodeCharacter(char32_t code, char* out) {
    const std::size_t length = EncodedLength(code);
    if (length == 1) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    // The lead byte: as many high bits set as the sequence has bytes.
    out[0] = static_cast<char>(((0xF00 >> length) & 0xFF) | code);
    return length;
}

} // namespace document
