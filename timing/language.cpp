// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/language.h"

#include <algorithm>

#include "timing/utf8.h"

namespace timing {
namespace {

// Tells Spanish dialogue from that of five other languages by looking its words up in a table
// built at compile time. add cuts a line into words, folds them to lower case and hands them to
// addWord, which counts each one and, when the table holds it, a hit for its language. The table
// is sorted by text, and kFirstByte narrows a lookup to the words with the same first byte.
// isSpanish weighs the Spanish hits against those of the strongest other language. Nothing resets
// the counts, so each document needs a SpanishTest of its own.
struct Word {
    std::string_view text; // lower case, UTF-8
    Language language;
};

// Frequent words of each language that the other five do not share (or hardly use).
constexpr auto kWords = [] {
    using enum Language;
    // Words are compared byte for byte after folding, so an entry must be in lower case, with its
    // accented letters as single characters, and hold only letters or digits. It must not be
    // empty, since its first byte is read below, and must fit in kLongestWord bytes.
    std::array words = {
        Word{"y", Spanish},
        Word{"los", Spanish},
        Word{"las", Spanish},
        Word{"pero", Spanish},
        Word{"muy", Spanish},
        Word{"qu\u00E9", Spanish},
        Word{"yo", Spanish},
        Word{"eso", Spanish},
        Word{"esto", Spanish},
        Word{"ese", Spanish},
        Word{"ahora", Spanish},
        Word{"cuando", Spanish},
        Word{"hay", Spanish},
        Word{"usted", Spanish},
        Word{"ustedes", Spanish},
        Word{"tambi\u00E9n", Spanish},
        Word{"as\u00ED", Spanish},
        Word{"\u00E9l", Spanish},
        Word{"estoy", Spanish},
        Word{"soy", Spanish},
        Word{"eres", Spanish},
        Word{"tengo", Spanish},
        Word{"puedo", Spanish},
        Word{"puede", Spanish},
        Word{"tiene", Spanish},
        Word{"mucho", Spanish},
        Word{"gracias", Spanish},
        Word{"d\u00F3nde", Spanish},
        Word{"c\u00F3mo", Spanish},
        Word{"qui\u00E9n", Spanish},
        Word{"bueno", Spanish},
        Word{"se\u00F1or", Spanish},
        Word{"hemos", Spanish},
        Word{"nosotros", Spanish},
        Word{"t\u00FA", Spanish},
        Word{"hacer", Spanish},

        Word{"je", French},
        Word{"vous", French},
        Word{"nous", French},
        Word{"pas", French},
        Word{"est", French},
        Word{"et", French},
        Word{"une", French},
        Word{"dans", French},
        Word{"avec", French},
        Word{"pour", French},
        Word{"mais", French},
        Word{"oui", French},
        Word{"moi", French},
        Word{"elle", French},
        Word{"\u00E7a", French},
        Word{"suis", French},
        Word{"tr\u00E8s", French},
        Word{"sont", French},
        Word{"cette", French},
        Word{"ils", French},
        Word{"o\u00F9", French},
        Word{"rien", French},
        Word{"au", French},
        Word{"aux", French},
        Word{"fait", French},
        Word{"tout", French},
        Word{"quoi", French},
        Word{"ici", French},
        Word{"alors", French},
        Word{"comme", French},
        Word{"peut", French},
        Word{"faire", French},

        Word{"the", English},
        Word{"and", English},
        Word{"you", English},
        Word{"is", English},
        Word{"it", English},
        Word{"to", English},
        Word{"of", English},
        Word{"what", English},
        Word{"that", English},
        Word{"this", English},
        Word{"are", English},
        Word{"not", English},
        Word{"have", English},
        Word{"was", English},
        Word{"with", English},
        Word{"my", English},
        Word{"your", English},
        Word{"she", English},
        Word{"we", English},
        Word{"they", English},
        Word{"be", English},
        Word{"just", English},
        Word{"know", English},
        Word{"can", English},
        Word{"there", English},
        Word{"yes", English},
        Word{"all", English},
        Word{"for", English},
        Word{"will", English},
        Word{"here", English},
        Word{"about", English},
        Word{"how", English},
        Word{"why", English},

        Word{"n\u00E3o", Portuguese},
        Word{"voc\u00EA", Portuguese},
        Word{"eu", Portuguese},
        Word{"uma", Portuguese},
        Word{"\u00E9", Portuguese},
        Word{"isso", Portuguese},
        Word{"isto", Portuguese},
        Word{"muito", Portuguese},
        Word{"com", Portuguese},
        Word{"ele", Portuguese},
        Word{"ela", Portuguese},
        Word{"tem", Portuguese},
        Word{"s\u00E3o", Portuguese},
        Word{"obrigado", Portuguese},
        Word{"sim", Portuguese},
        Word{"meu", Portuguese},
        Word{"ao", Portuguese},
        Word{"estou", Portuguese},
        Word{"ent\u00E3o", Portuguese},
        Word{"aqui", Portuguese},
        Word{"agora", Portuguese},
        Word{"tamb\u00E9m", Portuguese},
        Word{"foi", Portuguese},
        Word{"onde", Portuguese},
        Word{"bem", Portuguese},
        Word{"minha", Portuguese},
        Word{"coisa", Portuguese},

        Word{"di", Italian},
        Word{"\u00E8", Italian},
        Word{"che", Italian},
        Word{"sono", Italian},
        Word{"della", Italian},
        Word{"io", Italian},
        Word{"questo", Italian},
        Word{"questa", Italian},
        Word{"gli", Italian},
        Word{"ho", Italian},
        Word{"perch\u00E9", Italian},
        Word{"anche", Italian},
        Word{"molto", Italian},
        Word{"bene", Italian},
        Word{"grazie", Italian},
        Word{"ci", Italian},
        Word{"s\u00EC", Italian},
        Word{"dove", Italian},
        Word{"chi", Italian},
        Word{"hai", Italian},
        Word{"tutto", Italian},
        Word{"niente", Italian},
        Word{"lei", Italian},
        Word{"allora", Italian},

        Word{"\u00E9s", Catalan},
        Word{"els", Catalan},
        Word{"amb", Catalan},
        Word{"per\u00F2", Catalan},
        Word{"qu\u00E8", Catalan},
        Word{"molt", Catalan},
        Word{"aquest", Catalan},
        Word{"aquesta", Catalan},
        Word{"aix\u00F2", Catalan},
        Word{"tinc", Catalan},
        Word{"ets", Catalan},
        Word{"ara", Catalan},
        Word{"doncs", Catalan},
        Word{"jo", Catalan},
        Word{"vull", Catalan},
        Word{"gr\u00E0cies", Catalan},
        Word{"s\u00F3c", Catalan},
        Word{"ens", Catalan},
        Word{"perqu\u00E8", Catalan},
        Word{"tamb\u00E9", Catalan},
        Word{"nosaltres", Catalan},
        Word{"vost\u00E8", Catalan},
        Word{"s\u00F3n", Catalan},
        Word{"tot", Catalan},
    };
    // Sorting puts equal words side by side for the check below and gathers the words of each
    // first byte into one run. string_view orders bytes as unsigned, as the cast in kFirstByte
    // does, so words that open with an accented letter come after those in ASCII.
    std::ranges::sort(words, {}, &Word::text);
    return words;
}();

// Besides keeping the hits fair, this lets addWord stop at its first match.
static_assert(std::ranges::adjacent_find(kWords, {}, &Word::text) == kWords.end(),
              "a word counts for one language only");

// Where the words of each first byte begin in kWords; those of byte c end where c + 1 begins.
constexpr auto kFirstByte = [] {
    // One entry more than there are byte values, so that c + 1 is a valid index for byte 255 too.
    std::array<std::size_t, 257> begins{};
    for (std::size_t c = 0, i = 0; c <= 256; ++c) {
        while (i < kWords.size() && static_cast<unsigned char>(kWords[i].text[0]) < c) {
            ++i;
        }
        // The only word with "k" is "know", so the entry for "l" is one more than that for "k". No
        // word opens with "z": its entry equals the next one and the lookup compares nothing.
        begins[c] = i;
    }
    return begins;
}();

// In bytes, not letters. The buffer in add is four bytes longer: a character is still written when
// 16 bytes are in use, and UTF-8 takes at most four for one. That carries length past the limit,
// which stops further writes and marks the word as too long.
constexpr std::size_t kLongestWord = 16;

// Letters and digits make words; digits belong to words, so that "Y1" in position data is no
// "y".
bool IsWordCharacter(char32_t code) {
    return IsLetter(code) || (code >= '0' && code <= '9');
}

} // namespace

void SpanishTest::add(std::string_view line) {
    std::size_t at = 0;
    // The budgets are checked before each word, so a long line stops being read midway once the
    // result is settled.
    while (at < line.size() && !decided()) {
        Character character = CharacterAt(line, at);
        if (!IsWordCharacter(character.code)) {
            at += character.length;
            continue;
        }
        // One word in lower case; one too long for the table only counts as a word.
        std::array<char, kLongestWord + 4> word;
        std::size_t length = 0;
        for (; IsWordCharacter(character.code); character = CharacterAt(line, at)) {
            if (length <= kLongestWord) {
                length += EncodeCharacter(FoldCase(character.code), word.data() + length);
            }
            at += character.length;
            // The loop's own step reads the character at the new offset, so a word that ends the
            // line must leave before it, or the read would start past the text.
            if (at == line.size()) {
                break;
            }
        }
        // An empty view stands for a word too long for the table. It can't be mistaken for a real
        // one, which has at least one character.
        addWord(length <= kLongestWord ? std::string_view(word.data(), length)
                                       : std::string_view());
    }
}

void SpanishTest::addWord(std::string_view word) {
    // Counted before the test for an empty word, so overlong words use up the word budget as well.
    ++m_wordCount;
    if (word.empty()) {
        return;
    }
    // char may be signed; without the cast the lead byte of an accented letter could become a
    // negative index.
    const auto first = static_cast<unsigned char>(word[0]);
    for (auto i = kFirstByte[first]; i < kFirstByte[first + 1]; ++i) {
        if (kWords[i].text == word) {
            ++m_hits[static_cast<std::size_t>(kWords[i].language)];
            ++m_hitCount;
            return;
        }
    }
}

bool SpanishTest::isSpanish() const {
    const int spanish = hits(Language::Spanish);
    // Starting at the second element leaves Spanish out, which works only while Spanish is the
    // first enumerator. This is the highest single count, not a sum: nine French and nine English
    // hits give 9.
    const int other = *std::max_element(m_hits.begin() + 1, m_hits.end());
    // With 9 hits for the other language the answer is yes whatever the Spanish count. With 10,
    // five Spanish hits are enough, since 10 <= 2 * 5, and four are not.
    return other < kMinimumHits || other <= 2 * spanish;
}

} // namespace timing
