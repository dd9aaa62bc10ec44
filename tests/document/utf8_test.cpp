// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/utf8.h"

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace document {
namespace {

TEST(Utf8, DecodesOneCharacterStrictly) {
    const struct {
        const char* name;
        std::string bytes;
        char32_t code;
        std::size_t length;
    } cases[] = {
        {"ASCII", "a", 'a', 1},
        {"two bytes", "\xC3\xA9x", 0xE9, 2},
        {"three bytes", "\xE2\x80\x94", 0x2014, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"a byte-order mark", "\xEF\xBB\xBF", 0xFEFF, 3},
        {"a continuation byte alone", "\x80", kNoCharacter, 1},
        {"an overlong slash", "\xC0\xAF", kNoCharacter, 1},
        {"an overlong of three bytes", "\xE0\x80\xAF", kNoCharacter, 1},
        {"an overlong of four bytes", "\xF0\x80\x80\xAF", kNoCharacter, 1},
        {"an encoded surrogate", "\xED\xA0\x80", kNoCharacter, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kNoCharacter, 1},
        {"a lead byte of no sequence", "\xF5\x80\x80\x80", kNoCharacter, 1},
        {"a sequence broken by ASCII", "\xE2\x80x", kNoCharacter, 2},
        {"a sequence cut short by the end", "\xF0\x9F\x98", kNoCharacter, 3},
    };
    for (const auto& c : cases) {
        const Character got = CharacterAt(c.bytes, 0);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.length, c.length) << c.name;
    }
}

// Every code point comes back from its bytes, and every character read from any two or three
// bytes is a code point whose bytes those are: so exactly the valid sequences are read.
TEST(Utf8, ReadsExactlyTheBytesThatEncodingWrites) {
    std::array<char, 4> out{};
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        const std::size_t length = EncodeCharacter(code, out.data());
        ASSERT_EQ(length, EncodedLength(code)) << std::uint32_t{code};
        ASSERT_EQ(SequenceLength(out[0]), length) << std::uint32_t{code};
        const Character back = DecodeCharacter(std::string_view(out.data(), length), 0);
        ASSERT_EQ(back.code, code) << std::uint32_t{code};
        ASSERT_EQ(back.length, length) << std::uint32_t{code};
    }
    std::string bytes(3, '\0');
    for (std::uint32_t value = 0; value < 1 << 24; ++value) {
        bytes[0] = static_cast<char>(value >> 16);
        bytes[1] = static_cast<char>(value >> 8);
        bytes[2] = static_cast<char>(value);
        const Character got = DecodeCharacter(bytes, 0);
        ASSERT_GE(got.length, 1U);
        if (got.code == kNoCharacter) {
            continue;
        }
        ASSERT_FALSE(got.code >= 0xD800 && got.code <= 0xDFFF) << value;
        ASSERT_EQ(EncodeCharacter(got.code, out.data()), got.length) << value;
        ASSERT_EQ(std::string_view(out.data(), got.length), bytes.substr(0, got.length)) << value;
    }
}

} // namespace
} // namespace document
