// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/utf8.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace document {
namespace {

// Tries the decoder on chosen sequences, then plays it against the encoder over all code points
// and a wide sweep of raw bytes. A malformed sequence gives kNoCharacter together with a length of
// one or more, by which a reader can move on. In the second test the array out holds what
// EncodeCharacter wrote last, first as the decoder's input and later as the bytes to compare with
// what was read.
TEST(Utf8, DecodesOneCharacterStrictly) {
    const struct {
        const char* name;
        std::string bytes;
        char32_t code;
        // For malformed input, the bytes that count as one error. E2 80 before "x" is a good
        // beginning and counts 2; C0 can begin no valid sequence, and A0 may not follow ED, so
        // those count 1.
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

// Every code point comes back from its bytes, and every character read from bytes that start
// with any lead is a code point whose bytes those are: so exactly the valid sequences are read.
TEST(Utf8, ReadsExactlyTheBytesThatEncodingWrites) {
    std::array<char, 4> out{};
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        // Surrogates have no UTF-8 form, which leaves 1,112,064 code points to try.
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        const std::size_t length = EncodeCharacter(code, out.data());
        // The code is printed as a number, since a char stream takes no char32_t.
        ASSERT_EQ(length, EncodedLength(code)) << std::uint32_t{code};
        // The lead byte alone must tell the length; the sweep below relies on it to choose its
        // cases.
        ASSERT_EQ(SequenceLength(out[0]), length) << std::uint32_t{code};
        const Character back = DecodeCharacter(std::string_view(out.data(), length), 0);
        ASSERT_EQ(back.code, code) << std::uint32_t{code};
        ASSERT_EQ(back.length, length) << std::uint32_t{code};
    }
    // A failed assertion leaves just this lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    const auto checkRead = [&out](std::string_view bytes) {
        const Character got = DecodeCharacter(bytes, 0);
        // A length of zero would keep a reader at the same byte for ever.
        ASSERT_GE(got.length, 1U);
        if (got.code == kNoCharacter) {
            return;
        }
        ASSERT_FALSE(got.code >= 0xD800 && got.code <= 0xDFFF);
        // Catches overlong forms: C0 AF read as a slash would encode to the single byte 2F, not to
        // two bytes.
        ASSERT_EQ(EncodeCharacter(got.code, out.data()), got.length);
        ASSERT_EQ(std::string_view(out.data(), got.length), bytes.substr(0, got.length));
    };
    std::array<char, 4> bytes{};
    for (int lead = 0; lead < 256; ++lead) {
        bytes[0] = static_cast<char>(lead);
        // Holds for ASCII and for bytes that can begin no sequence. Neither may take in a
        // following byte, whether it is a continuation byte or a letter.
        if (SequenceLength(bytes[0]) == 1) {
            for (const char next : {'\x80', '\xBF', 'a'}) {
                bytes[1] = bytes[2] = bytes[3] = next;
                for (std::size_t size = 1; size <= 4; ++size) {
                    ASSERT_EQ(DecodeCharacter(std::string_view(bytes.data(), size), 0).length, 1U)
                        << lead;
                }
                ASSERT_NO_FATAL_FAILURE(checkRead(std::string_view(bytes.data(), 4))) << lead;
            }
            continue;
        }
        // Every second and third byte, and for four bytes a fourth at the edges of the range.
        for (int next = 0; next < 1 << 16; ++next) {
            // The counter's high and low halves are the two bytes: 0x80AF gives 80 and AF.
            bytes[1] = static_cast<char>(next >> 8);
            bytes[2] = static_cast<char>(next);
            // With a four-byte lead this is a sequence cut short, and with a two-byte lead the
            // third byte must be left alone.
            ASSERT_NO_FATAL_FAILURE(checkRead(std::string_view(bytes.data(), 3))) << lead;
            if (SequenceLength(bytes[0]) < 4) {
                continue;
            }
            // 80 and BF are the first and last continuation bytes, 7F and C0 their neighbours
            // outside the range.
            for (const char last : {'\x7F', '\x80', '\xBF', '\xC0'}) {
                bytes[3] = last;
                ASSERT_NO_FATAL_FAILURE(checkRead(std::string_view(bytes.data(), 4))) << lead;
            }
        }
    }
}

} // namespace
} // namespace document
