// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/utf8.h"

namespace timing {

Character DecodeCharacter(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t expected = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        code = lead & 0x07;
    } else {
        return {kNoCharacter, 1};
    }
    std::size_t length = 1;
    for (; length < expected && at + length < text.size(); ++length) {
        const auto next = static_cast<unsigned char>(text[at + length]);
        if ((next & 0xC0) != 0x80) {
            break;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return {length == expected ? code : kNoCharacter, length};
}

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

std::size_t EncodeCharacter(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

} // namespace timing
