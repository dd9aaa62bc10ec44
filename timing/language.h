// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a document's dialogue reads as Spanish, from its common words.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace timing {

enum class Language { Spanish, French, English, Portuguese, Italian, Catalan };
inline constexpr std::size_t kLanguageCount = 6;

// Counts, line by line, the words that are common in one of the languages and rare in the
// others. The text reads as Spanish unless another language has at least kMinimumHits hits
// and more than twice as many as Spanish; so a text too short to tell counts as Spanish.
// The first kHitBudget hits or kWordBudget words decide: later lines change nothing.
class SpanishTest {
public:
    static constexpr int kMinimumHits = 10;
    static constexpr int kHitBudget = 200;
    static constexpr int kWordBudget = 5'000;

    // line is UTF-8 text.
    void add(std::string_view line);
    bool decided() const { return m_hitCount >= kHitBudget || m_wordCount >= kWordBudget; }
    bool isSpanish() const;
    int hits(Language language) const { return m_hits[static_cast<std::size_t>(language)]; }

private:
    void addWord(std::string_view word);

    std::array<int, kLanguageCount> m_hits{};
    int m_hitCount = 0;
    int m_wordCount = 0;
};

} // namespace timing
