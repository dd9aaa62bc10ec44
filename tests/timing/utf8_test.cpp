// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/utf8.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace timing {
namespace {

// The comparison as a character at a time, decoded and folded: the reference that the byte by
// byte comparison must give exactly.
std::size_t DecodedWordLength(std::string_view text, std::size_t at, std::string_view word) {
    const std::size_t begin = at;
    for (std::size_t i = 0; i < word.size();) {
        if (at >= text.size()) {
            return 0;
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

TEST(FoldedWordLength, GivesWhatTheDecodedComparisonGives) {
    const std::vector<std::string> words = {"qu\u00E9",   "pero",           "\u00E9l",
                                            "a",          "no es as\u00ED", "se\u00F1or",
                                            "\u00E1nimo", "a\u00F7"};
    // Capitals and lower case of Latin-1, "×" and "÷", letters beyond Latin-1, a space, and
    // bytes that make no character: a lone lead, a lone continuation, an overlong form.
    const std::vector<std::string> pieces = {
        "Q",      "q",      "U",      "u",      "\u00C9", "\u00E9",   "E",
        "e",      "P",      "r",      "O",      "o",      "L",        "l",
        "A",      "\u00C1", "\u00E1", "N",      "\u00D1", "\u00F1",   "\u00CD",
        "\u00ED", "S",      "s",      "\u00D7", "\u00F7", "\u0160",   "\u0161",
        " ",      "?",      "\xC3",   "\x89",   "\xA9",   "\xC1\x81", "\xE2\x80",
    };
    std::mt19937 random(20261226);
    for (int round = 0; round < 200'000; ++round) {
        std::string text;
        // Often a word itself, its letters turned to capitals here and there.
        const std::string& word = words[random() % words.size()];
        if (random() % 2 == 0) {
            text = word;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                if (random() % 2 == 0 && byte >= 'a' && byte <= 'z') {
                    text[i] = static_cast<char>(byte - 0x20);
                } else if (random() % 2 == 0 && byte >= 0xA0 && byte <= 0xBE && i > 0 &&
                           text[i - 1] == '\xC3') {
                    text[i] = static_cast<char>(byte - 0x20);
                }
            }
        }
        for (auto n = random() % 4; n > 0; --n) {
            const auto at = random() % (text.size() + 1);
            text.insert(at, pieces[random() % pieces.size()]);
        }
        for (std::size_t at = 0; at <= text.size(); ++at) {
            ASSERT_EQ(FoldedWordLength(text, at, word), DecodedWordLength(text, at, word))
                << testing::PrintToString(text) << " at " << at << ": " << word;
        }
    }
}

} // namespace
} // namespace timing
