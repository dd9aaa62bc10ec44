// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/opening_marks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "timing/utf8.h"

namespace timing {
namespace {

constexpr unsigned kExclamation = 1;
constexpr unsigned kQuestion = 2;

constexpr std::string_view kOpeningExclamation = "¡";
constexpr std::string_view kOpeningQuestion = "¿";
constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kEnDash = "–";
constexpr std::string_view kEmDash = "—";

// A sentence is followed into at most this many later cues.
constexpr std::size_t kMostCuesOfASentence = 3;
// The cues whose reading may wait for a later one, at most.
constexpr std::size_t kMostDeferredCues = kMostCuesOfASentence + 1;

// Words that open a question or an exclamation, and the prepositions that may stand before
// them ("con quién", "por qué").
constexpr std::string_view kQuestionWords[] = {
    "qué",     "quién",   "quiénes", "cómo",   "cuándo", "cuánto", "cuánta",
    "cuántos", "cuántas", "dónde",   "adónde", "cuál",   "cuáles", "acaso",
};
constexpr std::string_view kPrepositions[] = {
    "a",     "al",    "con",   "de",     "del",   "en",    "para", "por",  "sin",     "desde",
    "hasta", "hacia", "sobre", "contra", "entre", "según", "tras", "ante", "durante",
};
// Interjections that may stand inside the exclamation, before its word: "¡Ay qué poco dura!".
constexpr std::string_view kInterjections[] = {"ay", "oh", "ah", "uy", "huy", "bah"};
// Short questions tagged onto a statement: "Hay algo detrás de mí, ¿verdad?".
constexpr std::string_view kTagQuestions[] = {
    "verdad",     "no",        "eh",       "sí",        "vale",  "cierto", "entiendes",
    "de acuerdo", "no es así", "no crees", "ves",       "sabes", "ok",     "okey",
    "entendido",  "oíste",     "me oyes",  "recuerdas", "bien",  "o no",   "o qué",
    "de verdad",  "en serio",  "quieres",  "te parece",
};
// Conjunctions that may open a clause of a question after a comma, inside its marks:
// "Trabajo todo el año, ¿y qué gano yo?".
constexpr std::string_view kConjunctions[] = {"y", "e", "o", "u", "ni"};
// A conjunction that stays outside the marks of the question or exclamation it brings in
// within a sentence: "Te ayudé, pero ¿por qué nadie me ayuda?".
constexpr std::string_view kOutsideConjunctions[] = {"pero"};
// Interjections and connectors that stand before the question proper, outside its marks:
// "Oye, ¿me ayudas?", "Por cierto, ¿has comido?" (the interjections and discourse markers of
// spoken Spanish that dialogue opens with).
constexpr std::string_view kLeadWords[] = {
    "oye",      "oiga",     "oigan",      "mira",    "mire",      "miren",     "escucha",
    "escuche",  "espera",   "espere",     "perdona", "perdone",   "perdón",    "disculpa",
    "disculpe", "bueno",    "vale",       "venga",   "vamos",     "anda",      "vaya",
    "eh",       "ah",       "oh",         "ay",      "uy",        "bah",       "hala",
    "hola",     "entonces", "pues",       "además",  "y",         "pero",      "así que",
    "o sea",    "en fin",   "por cierto", "ahora",   "bien",      "claro",     "dime",
    "digo",     "total",    "en serio",   "a ver",   "de verdad", "oh dios",   "dios mío",
    "cielos",   "caramba",  "madre mía",  "hombre",  "mujer",     "tranquilo", "tranquila",
    "sí",       "no",       "ya",         "ok",      "okey",      "gracias",   "lo siento",
};
// Conjunctions that open a clause placed before the main one: the marks frame the main clause
// alone, "Si lo sabes, ¿por qué no lo dices?", as Spanish typography does with a conditional,
// temporal or concessive clause set before the question or exclamation; and the relatives of
// a person that open one set off the same way, "Quien lo sepa, ¡que hable!".
constexpr std::string_view kSubordinators[] = {
    "si",
    "cuando",
    "aunque",
    "mientras",
    "ya que",
    "puesto que",
    "siempre que",
    "en cuanto",
    "aun cuando",
    "a menos que",
    "en caso de que",
    "antes de que",
    "después de que",
    "desde que",
    "hasta que",
    "cada vez que",
    "el día que",
    "una vez que",
    "tan pronto como",
    "a pesar de que",
    "pese a que",
    "por más que",
    "por mucho que",
    "con tal de que",
    "a no ser que",
    "siempre y cuando",
    "quien",
    "quienes",
    "el que",
    "la que",
    "los que",
    "las que",
};
// Vocatives that stand before the question proper: "Mamá, ¡mira!"; names and titles in
// capitals count too.
constexpr std::string_view kVocatives[] = {
    "mamá",      "papá",      "mami",    "papi",   "madre",   "padre",    "cariño",   "amor",
    "cielo",     "hijo",      "hija",    "señor",  "señora",  "señorita", "doctor",   "doctora",
    "chicos",    "chicas",    "niños",   "amigo",  "amiga",   "tío",      "tía",      "abuelo",
    "abuela",    "hermano",   "hermana", "jefe",   "capitán", "don",      "doña",     "profesor",
    "profesora", "muchachos", "señores", "colega", "cari",    "nena",     "nene",     "querido",
    "querida",   "chaval",    "tú",      "usted",  "ustedes", "vosotros", "sargento", "teniente",
};
// Abbreviations whose period ends nothing: titles before a name and the first half of a pair
// (RAE, Diccionario panhispánico de dudas, apéndice 2: lista de abreviaturas).
constexpr std::string_view kTitleAbbreviations[] = {
    "sr",   "sra",   "srta",  "sres",  "sras",  "srs",  "dr",   "dra",  "dres", "d",   "dña",
    "lic",  "ing",   "prof",  "profa", "mtro",  "mtra", "st",   "sto",  "sta",  "fr",  "sor",
    "gral", "excmo", "excma", "ilmo",  "ilma",  "mons", "pbro", "mr",   "mrs",  "ms",  "av",
    "avda", "c",     "ee",    "p",     "a",     "núm",  "pág",  "págs", "art",  "vol", "tel",
    "cap",  "ej",    "aprox", "dpto",  "depto", "col",  "esq",  "pza",  "ctra", "cía", "nro",
};
// Abbreviations that end a sentence when a capital follows: "a las 8 p. m. Luego llegó".
constexpr std::string_view kOtherAbbreviations[] = {
    "etc", "m", "uu", "ud", "uds", "vd", "vds", "hnos", "ltda", "cf", "vs", "ss",
};

// A word of at most kKeyBytes bytes as one number, its first byte lowest: no word holds a NUL,
// so two words have the same key only if they are the same. The abbreviations are looked up
// by their keys, which compares no string.
constexpr std::size_t kKeyBytes = 8;

constexpr std::uint64_t KeyOf(std::string_view word) {
    std::uint64_t key = 0;
    for (std::size_t i = word.size(); i > 0; --i) {
        key = key << 8 | static_cast<unsigned char>(word[i - 1]);
    }
    return key;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> SortedKeys(const std::string_view (&words)[N]) {
    std::array<std::uint64_t, N> keys;
    std::ranges::transform(words, keys.begin(), KeyOf);
    std::ranges::sort(keys);
    return keys;
}

template <std::size_t N> constexpr bool AllFitAKey(const std::string_view (&words)[N]) {
    return std::ranges::all_of(words, [](std::string_view w) { return w.size() <= kKeyBytes; });
}
static_assert(AllFitAKey(kTitleAbbreviations) && AllFitAKey(kOtherAbbreviations),
              "an abbreviation is looked up by its key");

constexpr auto kTitleKeys = SortedKeys(kTitleAbbreviations);
constexpr auto kOtherKeys = SortedKeys(kOtherAbbreviations);

// No capital of ASCII or of Latin-1 (0xC3 0x80 to 0xC3 0x9E): FoldedWordLength asks it.
template <std::size_t N> constexpr bool AllLowerCase(const std::string_view (&words)[N]) {
    return std::ranges::all_of(words, [](std::string_view w) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            const auto c = static_cast<unsigned char>(w[i]);
            if ((c >= 'A' && c <= 'Z') || (i > 0 && w[i - 1] == '\xC3' && c < 0xA0)) {
                return false;
            }
        }
        return w[0] >= 'a' && w[0] <= 'z';
    });
}
static_assert(AllLowerCase(kQuestionWords) && AllLowerCase(kPrepositions) &&
                  AllLowerCase(kInterjections) && AllLowerCase(kTagQuestions) &&
                  AllLowerCase(kLeadWords) && AllLowerCase(kVocatives) &&
                  AllLowerCase(kSubordinators) && AllLowerCase(kConjunctions) &&
                  AllLowerCase(kOutsideConjunctions),
              "words are in lower case, found by their first byte folded as ASCII");

unsigned char ByteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// Inlined with its short literals, this compares a few bytes in place of calling memcmp.
bool HasAt(std::string_view text, std::size_t at, std::string_view what) {
    return at <= text.size() && text.size() - at >= what.size() &&
           std::equal(what.begin(), what.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
}

unsigned char ByteOf(char c) {
    return static_cast<unsigned char>(c);
}

unsigned char AsciiLowerCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

char32_t CodeAt(std::string_view text, std::size_t at) {
    return at < text.size() ? CharacterAt(text, at).code : 0;
}

// The kind of opening mark at text[at], or 0.
unsigned OpeningMarkAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != kOpeningQuestion[0]) {
        return 0;
    }
    return HasAt(text, at, kOpeningExclamation) ? kExclamation
           : HasAt(text, at, kOpeningQuestion)  ? kQuestion
                                                : 0;
}

// "-", "–" or "—".
std::size_t DashLength(std::string_view text, std::size_t at) {
    if (text[at] == '-') {
        return 1;
    }
    return text[at] == kEnDash[0] && (HasAt(text, at, kEnDash) || HasAt(text, at, kEmDash))
               ? kEnDash.size()
               : 0;
}

// Opening and closing quotes alike: " ' « » “ ” „ ‘ ’.
std::size_t QuoteLength(std::string_view text, std::size_t at) {
    if (text[at] == '"' || text[at] == '\'') {
        return 1;
    }
    // The quotes of two bytes share their lead byte, and so do those of three.
    if (text[at] == "«"[0]) {
        return HasAt(text, at, "«") || HasAt(text, at, "»") ? 2 : 0;
    }
    if (text[at] == "“"[0]) {
        for (const std::string_view quote : {"“", "”", "„", "‘", "’"}) {
            if (HasAt(text, at, quote)) {
                return quote.size();
            }
        }
    }
    return 0;
}

std::size_t EllipsisLength(std::string_view text, std::size_t at) {
    // A sentence may start where its line ends (a cue of a blank line and a tag).
    if (at >= text.size()) {
        return 0;
    }
    return (text[at] == '.' && HasAt(text, at, "...")) ||
                   (text[at] == kEllipsis[0] && HasAt(text, at, kEllipsis))
               ? 3
               : 0;
}

// The first of two bytes from at on; find_first_of would look each byte up in its set.
std::size_t FindEither(std::string_view text, std::size_t at, char a, char b) {
    const auto found = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                                    [a, b](char c) { return c == a || c == b; });
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
}

// A formatting tag: <i>, </i>, <font color="red">, {\an8}.
std::size_t TagLength(std::string_view text, std::size_t at) {
    const auto c = text[at];
    if (c == '{') {
        if (!HasAt(text, at, "{\\")) {
            return 0;
        }
        // Up to the closing brace, if no other opening brace comes first.
        const auto end = FindEither(text, at + 2, '{', '}');
        return end != std::string_view::npos && text[end] == '}' ? end + 1 - at : 0;
    }
    if (c != '<') {
        return 0;
    }
    // "<i>" and "</i>", most tags of a film, with no search for their end.
    if (HasAt(text, at, "<i>")) {
        return 3;
    }
    if (HasAt(text, at, "</i>")) {
        return 4;
    }
    std::size_t name = at + 1;
    if (name < text.size() && text[name] == '/') {
        ++name;
    }
    if (name == text.size() || !IsAsciiLetter(ByteAt(text, name))) {
        return 0;
    }
    const auto end = FindEither(text, name + 1, '<', '>');
    return end != std::string_view::npos && text[end] == '>' ? end + 1 - at : 0;
}

bool MayBeTag(unsigned char c) {
    return c == '<' || c == '{';
}

bool MayBeQuote(unsigned char c) {
    return c == '"' || c == '\'' || c == 0xC2 || c == 0xE2;
}

// The first byte of a line that may open with "pero", after tags and quotes.
bool MayOpenWithConjunction(unsigned char c) {
    return c == 'p' || c == 'P' || MayBeTag(c) || MayBeQuote(c);
}

// Where the text of a quote opened before text[end] and not closed again begins, looked for
// back to text[from]: after the nearest quote, if that one opens ("«", "“", "‘", "„", or a
// straight quote after a space that text follows); npos otherwise.
std::size_t OpenQuoteBefore(std::string_view text, std::size_t from, std::size_t end) {
    for (std::size_t at = end; at > from;) {
        --at;
        const auto c = ByteAt(text, at);
        if (!MayBeQuote(c)) {
            continue;
        }
        const auto length = QuoteLength(text, at);
        if (length == 0) {
            continue;
        }
        const auto after = at + length;
        if (length == 1) {
            const bool opens = (at == 0 || text[at - 1] == ' ' || text[at - 1] == '(') &&
                               after < end && text[after] != ' ';
            return opens ? after : std::string_view::npos;
        }
        const bool opens = HasAt(text, at, "«") || HasAt(text, at, "“") || HasAt(text, at, "‘") ||
                           HasAt(text, at, "„");
        return opens ? after : std::string_view::npos;
    }
    return std::string_view::npos;
}

// A list of words in lower case, sorted, with where the words of each first byte begin: a
// word is compared only where one of its first byte stands.
template <std::size_t N> struct WordList {
    std::array<std::string_view, N> words;
    std::array<std::uint8_t, 257> begins;
    std::array<bool, N> ascii; // the word is of ASCII bytes alone
};

template <std::size_t N> constexpr WordList<N> ListOf(const std::string_view (&words)[N]) {
    static_assert(N < 256);
    WordList<N> list{};
    std::ranges::copy(words, list.words.begin());
    std::ranges::sort(list.words);
    std::ranges::transform(list.words, list.ascii.begin(), [](std::string_view word) {
        return std::ranges::all_of(word,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
    for (std::size_t c = 0, i = 0; c <= 256; ++c) {
        while (i < N && static_cast<unsigned char>(list.words[i][0]) < c) {
            ++i;
        }
        list.begins[c] = static_cast<std::uint8_t>(i);
    }
    return list;
}

constexpr auto kQuestionWordList = ListOf(kQuestionWords);
constexpr auto kPrepositionList = ListOf(kPrepositions);
constexpr auto kInterjectionList = ListOf(kInterjections);
constexpr auto kTagQuestionList = ListOf(kTagQuestions);
constexpr auto kLeadWordList = ListOf(kLeadWords);
constexpr auto kSubordinatorList = ListOf(kSubordinators);
constexpr auto kVocativeList = ListOf(kVocatives);
constexpr auto kConjunctionList = ListOf(kConjunctions);
// Read only by a debug build's check of the four-byte compare below.
[[maybe_unused]] constexpr auto kOutsideConjunctionList = ListOf(kOutsideConjunctions);

// FoldedWordLength for a word in lower case of ASCII bytes alone, inlined where it is asked:
// its letter matches a byte that is the letter with or without the bit 0x20, and any other of
// its bytes only itself (no capital folds to one).
std::size_t AsciiWordLength(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto byte = ByteAt(text, at + i);
        const auto letter = static_cast<unsigned char>(word[i]);
        if (letter >= 'a' && letter <= 'z' ? (byte | 0x20) != letter : byte != letter) {
            return 0;
        }
    }
    const std::size_t end = at + word.size();
    if (end == text.size()) {
        return word.size();
    }
    const auto next = ByteAt(text, end);
    if (next < 0x80) {
        return IsAsciiLetter(next) ? 0 : word.size();
    }
    return IsLetter(CharacterAt(text, end).code) ? 0 : word.size();
}

// The indices of the words of the list that may stand at text[at], from first to last.
template <std::size_t N>
std::pair<std::size_t, std::size_t> Candidates(const WordList<N>& list, std::string_view text,
                                               std::size_t at) {
    if (at >= text.size()) {
        return {0, 0};
    }
    const auto first = AsciiLowerCase(ByteAt(text, at));
    return {list.begins[first], list.begins[first + 1u]};
}

// The length of word i of the list at text[at], compared without case; 0 if it is not there.
template <std::size_t N>
std::size_t WordLength(const WordList<N>& list, std::size_t i, std::string_view text,
                       std::size_t at) {
    const std::size_t length = list.ascii[i] ? AsciiWordLength(text, at, list.words[i])
                                             : FoldedWordLength(text, at, list.words[i]);
    assert(length == FoldedWordLength(text, at, list.words[i]));
    return length;
}

// The length of the longest word of the list at text[at], compared without case; 0 if none.
template <std::size_t N>
std::size_t ListedWordLength(const WordList<N>& list, std::string_view text, std::size_t at) {
    std::size_t longest = 0;
    for (auto [i, end] = Candidates(list, text, at); i < end; ++i) {
        longest = std::max(longest, WordLength(list, i, text, at));
    }
    return longest;
}

bool IsQuestionWordAt(std::string_view text, std::size_t at) {
    return ListedWordLength(kQuestionWordList, text, at) > 0;
}

// The first bytes of the words that OpensQuestionAt looks for: most words begin with a letter
// that begins none of them.
constexpr auto kQuestionFirstBytes = [] {
    std::array<bool, 256> first{};
    for (const auto& words : {std::span<const std::string_view>(kQuestionWords),
                              std::span<const std::string_view>(kPrepositions),
                              std::span<const std::string_view>(kInterjections)}) {
        for (const std::string_view word : words) {
            first[static_cast<unsigned char>(word[0])] = true;
        }
    }
    return first;
}();

// A word that opens a question or exclamation, alone or after a preposition or an
// interjection ("con quién", "oh qué").
bool OpensQuestionAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || !kQuestionFirstBytes[AsciiLowerCase(ByteAt(text, at))]) {
        return false;
    }
    if (IsQuestionWordAt(text, at)) {
        return true;
    }
    const auto length = std::max(ListedWordLength(kPrepositionList, text, at),
                                 ListedWordLength(kInterjectionList, text, at));
    if (length == 0 || at + length == text.size() || text[at + length] != ' ') {
        return false;
    }
    const auto next = text.find_first_not_of(' ', at + length);
    return next != std::string_view::npos && IsQuestionWordAt(text, next);
}

// A conjunction, then a word that opens a question: "y qué", "o cuándo".
bool OpensAfterConjunctionAt(std::string_view text, std::size_t at) {
    const auto length = ListedWordLength(kConjunctionList, text, at);
    if (length == 0 || at + length == text.size() || text[at + length] != ' ') {
        return false;
    }
    const auto next = text.find_first_not_of(' ', at + length);
    return next != std::string_view::npos && OpensQuestionAt(text, next);
}

// "♪ ¡La, la, la! ♪", "/=*=\ ¡Cuidado!": an opening mark goes before a word, after the
// words of symbols alone (no letter, digit or punctuation of a sentence) that open text[at],
// looked for up to text[end] and over a few bytes, so that a line of symbols costs no more.
std::size_t AfterSymbolWords(std::string_view text, std::size_t at, std::size_t end) {
    constexpr std::size_t kMostBytes = 64;
    if (at < end && IsAsciiLetter(ByteAt(text, at))) {
        return at;
    }
    std::size_t word = at;
    for (std::size_t i = at; i < end && i - at < kMostBytes;) {
        const Character character = CharacterAt(text, i);
        const char32_t code = character.code;
        if (code == ' ') {
            if (i == word) {
                return word;
            }
            while (i < end && text[i] == ' ') {
                ++i;
            }
            word = i;
            continue;
        }
        if (IsLetter(code) || IsDigit(static_cast<unsigned char>(code)) || code == kNoCharacter ||
            std::u32string_view(U"?!.,;¡¿\"'«»“”‘’„<>{}").find(code) != std::u32string_view::npos) {
            return word;
        }
        i += character.length;
    }
    return at;
}

static_assert(std::size(kOutsideConjunctions) == 1 && kOutsideConjunctions[0].size() == 4 &&
                  std::ranges::all_of(kOutsideConjunctions[0],
                                      [](char c) { return c >= 'a' && c <= 'z'; }),
              "the outside conjunction is one word of four ASCII letters, compared in one load");

// AsciiWordLength for a word of four ASCII letters in lower case: the four bytes with the bit
// 0x20 set are the word's. The check of "pero" at the start of each line that opens with a
// "p" cost 160 instructions a byte at a time.
std::size_t FourLetterWordLength(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < 4) {
        return 0;
    }
    std::uint32_t bytes = 0;
    std::uint32_t letters = 0;
    std::memcpy(&bytes, text.data() + at, 4);
    std::memcpy(&letters, word.data(), 4);
    if ((bytes | 0x20202020u) != letters) {
        return 0;
    }
    const std::size_t end = at + 4;
    if (end == text.size()) {
        return 4;
    }
    const auto next = ByteAt(text, end);
    if (next < 0x80) {
        return IsAsciiLetter(next) ? 0 : 4;
    }
    return IsLetter(CharacterAt(text, end).code) ? 0 : 4;
}

// The bytes of "pero" at text[at], with the dots of a pause after it ("pero... ¿qué?"), when
// a space, the line's end or those dots follow; 0 otherwise.
std::size_t OutsideConjunctionLength(std::string_view text, std::size_t at) {
    const auto length = FourLetterWordLength(text, at, kOutsideConjunctions[0]);
    assert(length == ListedWordLength(kOutsideConjunctionList, text, at));
    if (length == 0) {
        return 0;
    }
    std::size_t end = at + length;
    // A space or the line's end, most often: no dots to count.
    if (end == text.size() || text[end] == ' ') {
        return length;
    }
    if (HasAt(text, end, kEllipsis)) {
        return length + kEllipsis.size();
    }
    while (end < text.size() && text[end] == '.') {
        ++end;
    }
    if (end - at - length >= 2) {
        return end - at;
    }
    return end == at + length && (end == text.size() || text[end] == ' ') ? length : 0;
}

// The length of a tag question at text[at] that a "?" follows at once.
std::size_t TagQuestionLength(std::string_view text, std::size_t at) {
    for (auto [i, end] = Candidates(kTagQuestionList, text, at); i < end; ++i) {
        const auto length = WordLength(kTagQuestionList, i, text, at);
        if (length && at + length < text.size() && text[at + length] == '?') {
            return length;
        }
    }
    return 0;
}

// The bytes of the dashes at text[at] when a space stands before and after them: " - ",
// " -- ", " — "; 0 otherwise.
std::size_t SpacedDashesAt(std::string_view text, std::size_t at) {
    if (at == 0 || text[at - 1] != ' ') {
        return 0;
    }
    std::size_t end = at;
    while (end < text.size()) {
        const std::size_t length = DashLength(text, end);
        if (length == 0) {
            break;
        }
        end += length;
    }
    return end > at && end < text.size() && text[end] == ' ' ? end - at : 0;
}

bool BeginsWithDash(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = ByteAt(text, at);
        const std::size_t skip = c == ' ' ? 1 : MayBeTag(c) ? TagLength(text, at) : 0;
        if (skip == 0) {
            return DashLength(text, at) > 0;
        }
        at += skip;
    }
    return false;
}

constexpr std::size_t kMostMarks = 5;

// The mirrors of the runs of up to five "?" and "!", each at (1 << length) | its "!"s as bits.
constexpr auto kMirrors = [] {
    std::array<std::array<char, 2 * kMostMarks>, 2u << kMostMarks> mirrors{};
    for (std::size_t length = 1; length <= kMostMarks; ++length) {
        for (std::size_t bits = 0; bits < (1u << length); ++bits) {
            auto& marks = mirrors[(1u << length) | bits];
            for (std::size_t i = 0; i < length; ++i) {
                const bool exclamation = ((bits >> (length - 1 - i)) & 1u) != 0;
                const std::string_view mark = exclamation ? kOpeningExclamation : kOpeningQuestion;
                marks[2 * i] = mark[0];
                marks[2 * i + 1] = mark[1];
            }
        }
    }
    return mirrors;
}();

// The marks that mirror a closing run: "?!" gives "¡¿", "?!?" gives "¿¡¿", and a run of one
// kind as many of its marks as it has ("¡¡¡Traidor!!!", as the RAE's Ortografía writes it),
// up to five. Only marks: the pass adds nothing else to a line, not even the space that sets
// off a run.
std::string_view MarksFor(unsigned needed, std::string_view run, unsigned kinds) {
    if (run.size() == 1 && needed != (kExclamation | kQuestion)) {
        return needed == kExclamation ? kOpeningExclamation : kOpeningQuestion;
    }
    if (needed == (kExclamation | kQuestion)) {
        // The last five of a longer run, if they hold both kinds.
        const std::size_t length = std::min(run.size(), kMostMarks);
        const std::string_view last = run.substr(run.size() - length);
        std::size_t index = 1u << length;
        for (std::size_t i = 0; i < length; ++i) {
            index |= last[i] == '!' ? 1u << i : 0u;
        }
        if (last.find('?') == std::string_view::npos || last.find('!') == std::string_view::npos) {
            return run.back() == '!' ? "¡¿" : "¿¡";
        }
        return {kMirrors[index].data(), 2 * length};
    }
    const std::string_view repeated = needed == kExclamation ? "¡¡¡¡¡" : "¿¿¿¿¿";
    const std::size_t count = kinds == needed ? std::min(run.size(), kMostMarks) : 1;
    return repeated.substr(0, count * kOpeningQuestion.size());
}

unsigned KindsOf(std::string_view marks) {
    unsigned kinds = 0;
    for (std::size_t at = 0; at < marks.size(); ++at) {
        kinds |= OpeningMarkAt(marks, at);
    }
    return kinds;
}

// Where the letter that ends at text[end] begins, or npos if no whole letter ends there.
std::size_t LetterBefore(std::string_view text, std::size_t end) {
    if (end > 0 && ByteAt(text, end - 1) < 0x80) {
        return IsAsciiLetter(ByteAt(text, end - 1)) ? end - 1 : std::string_view::npos;
    }
    for (std::size_t lead = end; lead > 0 && end - lead < 4;) {
        --lead;
        if ((ByteAt(text, lead) & 0xC0) != 0x80) {
            const Character character = CharacterAt(text, lead);
            return lead + character.length == end && IsLetter(character.code)
                       ? lead
                       : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The start of the word that ends at text[end]: letters back from there, at most a few.
std::size_t WordStartBefore(std::string_view text, std::size_t end) {
    std::size_t begin = end;
    for (int letters = 0; letters < 6; ++letters) {
        const std::size_t lead = LetterBefore(text, begin);
        if (lead == std::string_view::npos) {
            break;
        }
        begin = lead;
    }
    return begin;
}

enum class Period { Ends, EndsBeforeCapital, EndsNothing };

// The first two bytes of each abbreviation folded, the second the period's for a word of one
// letter: bit (first byte - 'a') of entry (second byte). A word whose two bytes none begins
// with is no abbreviation, and is not folded or looked up (most words before a period).
constexpr std::array<std::uint32_t, 256> kAbbreviationStarts = [] {
    std::array<std::uint32_t, 256> starts{};
    for (const auto& words : {std::span<const std::string_view>(kTitleAbbreviations),
                              std::span<const std::string_view>(kOtherAbbreviations)}) {
        for (const std::string_view word : words) {
            const auto second = static_cast<unsigned char>(word.size() > 1 ? word[1] : '.');
            starts[second] |= 1u << (word[0] - 'a');
        }
    }
    return starts;
}();
static_assert(AllLowerCase(kTitleAbbreviations) && AllLowerCase(kOtherAbbreviations),
              "an abbreviation's first two bytes are found as written");

// The last two bytes of each abbreviation of two or more, the last a letter of ASCII: bit
// (last byte - 'a') of entry (the byte before it).
constexpr std::array<std::uint32_t, 256> kAbbreviationEnds = [] {
    std::array<std::uint32_t, 256> ends{};
    for (const auto& words : {std::span<const std::string_view>(kTitleAbbreviations),
                              std::span<const std::string_view>(kOtherAbbreviations)}) {
        for (const std::string_view word : words) {
            if (word.size() > 1) {
                ends[static_cast<unsigned char>(word[word.size() - 2])] |= 1u
                                                                           << (word.back() - 'a');
            }
        }
    }
    return ends;
}();
template <std::size_t N> constexpr bool AllEndInAsciiLetters(const std::string_view (&words)[N]) {
    return std::ranges::all_of(
        words, [](std::string_view w) { return w.back() >= 'a' && w.back() <= 'z'; });
}
static_assert(AllEndInAsciiLetters(kTitleAbbreviations) &&
                  AllEndInAsciiLetters(kOtherAbbreviations),
              "an abbreviation's last byte, a letter of ASCII in lower case, is told by its bit");

// A word of two letters or more before the period whose last two, folded, end no abbreviation:
// the period ends its sentence, told from three bytes with no walk back over the word (most
// words before a period).
bool EndsNoAbbreviation(std::string_view text, std::size_t at) {
    if (at < 2 || !IsAsciiLetter(ByteAt(text, at - 1))) {
        return false;
    }
    auto before = ByteAt(text, at - 2);
    if (before >= 0x80) {
        // A letter of Latin-1 (0xC3 0x80 to 0xC3 0xBF but for "×" and "÷"), its capitals folded.
        if (at < 3 || ByteAt(text, at - 3) != 0xC3 || before > 0xBF || before == 0x97 ||
            before == 0xB7) {
            return false;
        }
        if (before <= 0x9E) {
            before |= 0x20;
        }
    } else if (IsAsciiLetter(before)) {
        before = AsciiLowerCase(before);
    } else {
        return false;
    }
    const auto last = AsciiLowerCase(ByteAt(text, at - 1));
    return (kAbbreviationEnds[before] & (1u << (last - 'a'))) == 0;
}

Period PeriodAfterLookup(std::string_view text, std::size_t begin, std::size_t at);

// What the single period at text[at] does: after an initial or a title it ends nothing.
Period PeriodAt(std::string_view text, std::size_t at) {
    if (EndsNoAbbreviation(text, at)) {
        assert(WordStartBefore(text, at) == at ||
               LetterBefore(text, WordStartBefore(text, at)) != std::string_view::npos ||
               PeriodAfterLookup(text, WordStartBefore(text, at), at) == Period::Ends);
        return Period::Ends;
    }
    const std::size_t begin = WordStartBefore(text, at);
    if (begin == at || LetterBefore(text, begin) != std::string_view::npos) {
        return Period::Ends;
    }
    const Character first = CharacterAt(text, begin);
    if (begin + first.length == at && IsUpperCase(first.code)) {
        return Period::EndsNothing;
    }
    // The lead byte of a letter of Latin-1 stays as it is when folded; an ASCII one is folded.
    const auto firstByte = AsciiLowerCase(ByteAt(text, begin));
    const auto secondByte = AsciiLowerCase(ByteAt(text, begin + 1));
    if (firstByte < 'a' || firstByte > 'z' ||
        (kAbbreviationStarts[secondByte] & (1u << (firstByte - 'a'))) == 0) {
        assert(PeriodAfterLookup(text, begin, at) == Period::Ends);
        return Period::Ends;
    }
    return PeriodAfterLookup(text, begin, at);
}

// The rest of PeriodAt: the word from text[begin] to the period at text[at], looked up.
Period PeriodAfterLookup(std::string_view text, std::size_t begin, std::size_t at) {
    // The word in lower case, looked up by its key; a word longer than a key is none of them.
    // Its six letters take at most two bytes each, folded or not.
    std::array<char, 12> folded;
    std::size_t length = 0;
    for (std::size_t i = begin; i < at;) {
        const auto byte = ByteAt(text, i);
        if (byte < 0x80) {
            folded[length++] = static_cast<char>(AsciiLowerCase(byte));
            ++i;
            continue;
        }
        const Character character = CharacterAt(text, i);
        length += EncodeCharacter(FoldCase(character.code), folded.data() + length);
        i += character.length;
    }
    if (length > kKeyBytes) {
        return Period::Ends;
    }
    const std::uint64_t key = KeyOf({folded.data(), length});
    if (std::ranges::binary_search(kTitleKeys, key)) {
        return Period::EndsNothing;
    }
    return std::ranges::binary_search(kOtherKeys, key) ? Period::EndsBeforeCapital : Period::Ends;
}

// The bytes the scan looks at; all others are plain text to it. Of a character of several
// bytes it looks at the lead byte.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c :
         {'?', '!', ',', '.', ':', ';', '<', '{', '(', ')', '[', ']', '-', '\xC2', '\xE2'}) {
        stops[c] = true;
    }
    return stops;
}();

// Symbols that a "?" or "!" after them makes no sentence of: "vue$$@@!!/!(*".
constexpr std::array<bool, 256> kSymbols = [] {
    std::array<bool, 256> symbols{};
    for (const unsigned char c : std::string_view("$@#%&*/\\|=+^~_")) {
        symbols[c] = true;
    }
    return symbols;
}();

#if defined(__SSE2__)
// Bit i for each of the sixteen bytes from bytes[0] that may be a stop: one from "!" to "@",
// one of "[", "]", "{" and "}", or a lead byte 0xC2 or 0xE2; letters, spaces and the bytes of
// accented letters are none. SSE2 is in every x86-64.
unsigned MayBeStops(const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Compared as signed bytes: those from 0x80 on are below zero.
    const __m128i punctuation = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(' ')),
                                              _mm_cmplt_epi8(block, _mm_set1_epi8('A')));
    // Without the bit 0x20: "{" is "[", "}" is "]", 0xE2 is 0xC2.
    const __m128i folded = _mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xDF)));
    const __m128i listed =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('[')),
                                  _mm_cmpeq_epi8(folded, _mm_set1_epi8(']'))),
                     _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(0xC2))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(punctuation, listed)));
}
#endif

// A plain loop: the few bytes it is given cost less than find_if's unrolled setup.
std::size_t NextStopByByte(std::string_view text, std::size_t at) {
    while (at < text.size() && !kStops[ByteAt(text, at)]) {
        ++at;
    }
    // Past the end, where a tag skipped may end, at itself: each caller stops there too.
    return at;
}

// The first byte at or after at that the scan looks at. Sixteen bytes at a time while as many
// are left: a line's words are passed in a few instructions, and only the bytes that may be
// stops are looked up (the film's pass: 458.6M -> 454.2M instructions, callgrind).
std::size_t NextStop(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
    [[maybe_unused]] const std::size_t from = at;
    for (; text.size() - at >= 16 && at < text.size(); at += 16) {
        for (unsigned bits = MayBeStops(text.data() + at); bits != 0; bits &= bits - 1) {
            const std::size_t stop = at + static_cast<std::size_t>(std::countr_zero(bits));
            if (kStops[ByteAt(text, stop)]) {
                assert(stop == NextStopByByte(text, from));
                return stop;
            }
        }
    }
#endif
    return NextStopByByte(text, at);
}

// Whether text holds a "?" or a "!": one look at each byte, sixteen at a time, where two
// searches for a byte would look twice.
bool HasClosingMark(std::string_view text) {
#if defined(__SSE2__)
    if (text.size() >= 16) {
        const auto marks = [&text](std::size_t at) {
            const __m128i block =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('?')),
                                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('!'))));
        };
        for (std::size_t at = 0; at + 16 <= text.size(); at += 16) {
            if (marks(at) != 0) {
                return true;
            }
        }
        // The last block ends with the text: no byte after it is read.
        return marks(text.size() - 16) != 0;
    }
#endif
    return std::ranges::any_of(text, [](char c) { return c == '?' || c == '!'; });
}

// Skips closing quotes and tags from text[end] on.
std::size_t AfterClosers(std::string_view text, std::size_t end) {
    while (end < text.size()) {
        const auto next = ByteAt(text, end);
        const auto skip = MayBeTag(next)     ? TagLength(text, end)
                          : MayBeQuote(next) ? QuoteLength(text, end)
                                             : 0;
        if (skip == 0) {
            break;
        }
        end += skip;
    }
    return end;
}

// How a cue's text ends, for the sentence that may run on into the next cue.
enum class CueEnd { Closed, Ellipsis, Comma, Open };

// The line without the closing tags and quotes at its end.
std::string_view WithoutClosers(std::string_view line) {
    // "...</i>" after a byte that closes nothing, as most lines in italics end.
    if (line.size() > 4 && line.ends_with("</i>")) {
        const auto before = ByteAt(line, line.size() - 5);
        if (before < 0x80 && before != '>' && before != '}' && before != '"' && before != '\'') {
            return line.substr(0, line.size() - 4);
        }
    }
    std::size_t end = line.size();
    // Closing tags and quotes back from the end.
    while (end > 0) {
        const auto c = line[end - 1];
        std::size_t begin = end;
        if (c == '>' && line.substr(0, end).ends_with("</i>")) {
            begin = end - 4;
        } else if (c == '>' || c == '}') {
            const auto open = line.find_last_of(c == '>' ? '<' : '{', end - 1);
            if (open != std::string_view::npos && TagLength(line, open) == end - open) {
                begin = open;
            }
        } else if (c == '"' || c == '\'') {
            begin = end - 1;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            for (const std::string_view quote : {"»", "”", "’"}) {
                if (line.substr(0, end).ends_with(quote)) {
                    begin = end - quote.size();
                }
            }
        }
        if (begin == end) {
            break;
        }
        end = begin;
    }
    return line.substr(0, end);
}

// text is a line without its closers.
CueEnd EndOf(std::string_view text) {
    if (text.ends_with("...") || text.ends_with(kEllipsis)) {
        return CueEnd::Ellipsis;
    }
    if (text.empty()) {
        return CueEnd::Open;
    }
    switch (text.back()) {
    case '.':
    case '!':
    case '?':
    case ':':
    case ';':
        return CueEnd::Closed;
    case ',':
        return CueEnd::Comma;
    default:
        return CueEnd::Open;
    }
}

// A line that holds no text of the cue: blank, or the next cue's number.
bool IsNoText(std::string_view line) {
    if (line.empty()) {
        return true;
    }
    if (!IsDigit(ByteAt(line, 0))) {
        return false;
    }
    if (line.size() >= 4 && line.size() <= 8) {
        // A cue number's digits, four at a time: its first four bytes and its last four, which
        // overlap below eight, each of the loads one instruction (a copy into eight bytes called
        // memcpy). A byte is a digit when its high half is 3 and adding 6 to it keeps it so
        // (the test of several digits at once that number parsers use).
        const auto digits = [](std::uint32_t word) {
            constexpr std::uint32_t kHigh = 0xF0F0F0F0;
            return ((word & kHigh) | (((word + 0x06060606) & kHigh) >> 4)) == 0x33333333;
        };
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, line.data(), 4);
        std::memcpy(&tail, line.data() + line.size() - 4, 4);
        const bool number = digits(head) && digits(tail);
        assert(number == std::ranges::all_of(line, [](char c) { return IsDigit(ByteOf(c)); }));
        return number;
    }
    return std::ranges::all_of(line, [](char c) { return IsDigit(ByteOf(c)); });
}

struct Place {
    std::size_t line = 0;
    std::size_t at = 0;

    bool operator==(const Place&) const = default;
};

// What a sentence learns as it is read; a new sentence starts it afresh, field by field (an
// assignment of the whole builds it on the stack and copies it: 25% slower on the film).
struct SentenceClauses {
    unsigned opened = 0;                    // the kinds of opening marks that stand in it
    std::optional<Place> questionClause;    // the last comma clause a question word opens
    std::optional<Place> afterComma;        // the text after its last comma
    std::optional<Place> leadClause;        // after the words before the question proper
    std::optional<Place> mainClause;        // after a clause that a subordinator opens
    std::optional<Place> bracketed;         // inside the bracket it opens with, while that is open
    std::optional<Place> conjunctionClause; // after the last "pero" that goes on with it
    bool exclamationAfterConjunction = false; // and an exclamation starts there too
    bool hadComma = false;
    bool leadChain = false;           // its last comma ended the words before the question
    bool commaAtCueEnd = false;       // its last comma ends the last cue's text
    bool leadAtCueEnd = false;        // and the words before it stand before the question proper
    bool phraseAtCueEnd = false;      // as a phrase that a preposition opens, and only so
    bool subordinateAtCueEnd = false; // or the clause before it is a subordinate one
    bool mainChecked = false;         // mainClause follows a subordinate clause for sure
    std::size_t cues = 0;             // the later cues it has run into
};

} // namespace

// The sentence being read, carried from one cue into the next while it stays open.
struct OpeningMarkFinder::Sentence : SentenceClauses {
    Place start;
    bool markable = false;            // a mark may go at its start
    std::vector<OpeningMark> earlier; // marks it has put on lines of earlier cues

    bool seenCue = false;
    CueEnd end = CueEnd::Closed; // how the last cue's text ended
    std::size_t nextLine = 0;    // the first line after the last cue

    // The cues, last ones, whose reading is put off: they hold no closing run, so they get no
    // mark, and what they leave open matters only to a later cue that goes on with them and
    // holds one. Their text is copied, as a cue's lines need not outlive findIn.
    struct Deferred {
        std::size_t firstLine;
        std::size_t size;      // its lines, blank line and number after its text included
        std::size_t textLines; // its lines of text
        std::size_t firstText; // its first line in deferredLines
        CueEnd end;
    };
    std::vector<Deferred> deferred;
    std::string deferredText;
    std::vector<std::pair<std::size_t, std::size_t>> deferredLines; // offset and length
    std::vector<std::string_view> deferredViews;                    // of one cue, when read
    std::vector<OpeningMark> noMarks;                               // what they get
    // What was known before the first of them.
    bool seenBefore = false;
    CueEnd endBefore = CueEnd::Closed;
    std::size_t nextLineBefore = 0;
    std::size_t openBefore = 0; // the first open line then
};

namespace {

using Sentence = OpeningMarkFinder::Sentence;

bool IsBefore(Place a, Place b) {
    return a.line < b.line || (a.line == b.line && a.at < b.at);
}

// Reads one cue from its start, one sentence after the other, and gives each closing run the
// marks that its sentence or clause lacks at its start. Each byte is looked at a bounded
// number of times, so a cue of any length takes time in proportion to its length.
class Scanner {
public:
    // cue holds the lines of the cue's text only, without the blank line and number after it.
    Scanner(Sentence& sentence, std::size_t first, std::span<const std::string_view> cue,
            std::vector<OpeningMark>& marks)
        : m_s(sentence), m_first(first), m_cue(cue), m_marks(marks) {}

    // Up to line last of the cue (counted in it); nothing after it gets a mark.
    void scan(std::size_t last) {
        beginCue();
        for (std::size_t k = 0; k <= last; ++k) {
            const std::size_t line = m_first + k;
            const std::string_view text = m_cue[k];
            m_lineText.reset();
            // A line that begins with a dialogue dash begins a sentence; otherwise the line
            // break counts as a space and the sentence goes on.
            if (k > 0 && BeginsWithDash(text)) {
                beginSentence(lineText(line), true);
            } else if (k > 0 && !text.empty() && MayOpenWithConjunction(ByteAt(text, 0))) {
                // "Te ayudé" / "pero ¿por qué nadie me ayuda?": a line that goes on with the
                // sentence leaves the "pero" it opens with outside the marks.
                if (const Place word = lineText(line); word != m_s.start) {
                    outsideConjunction(word, true);
                }
            }
            for (std::size_t at = NextStop(text, 0); at < text.size(); at = NextStop(text, at)) {
                at = step(line, text, at);
            }
        }
        // The sentence may go on in the next cue, where its start is out of reach.
        if (m_s.mainClause && !m_s.mainChecked) {
            m_s.mainChecked = true;
            if (!opensWithSubordinator()) {
                m_s.mainClause.reset();
            }
        }
    }

private:
    std::string_view textOf(std::size_t line) const { return m_cue[line - m_first]; }
    // Where the text of a line begins, asked once a line of the line being read.
    Place lineText(std::size_t line) {
        if (m_lineLine != line || !m_lineText) {
            m_lineLine = line;
            m_lineText = skipToText({line, 0});
        }
        return *m_lineText;
    }
    Place endOfCue() const { return {m_first + m_cue.size(), 0}; }
    bool inCue(Place place) const { return place.line >= m_first && place != endOfCue(); }

    // Looks at the stop at text[at] and returns where to go on.
    std::size_t step(std::size_t line, std::string_view text, std::size_t at) {
        const auto c = ByteAt(text, at);
        if (MayBeTag(c)) {
            // A whole tag is skipped, whatever it holds.
            return at + std::max<std::size_t>(TagLength(text, at), 1);
        }
        if (c == 0xC2) {
            m_s.opened |= OpeningMarkAt(text, at);
            return at + 1;
        }
        if (c == ',') {
            comma(line, at);
            return at + 1;
        }
        if (c == '-') {
            if (const auto dashes = SpacedDashesAt(text, at)) {
                // "¿Cómo te llamas? - Ana - ¡Qué casualidad!": a dash set off by spaces inside
                // a line parts speakers or sentences as one opening a line does.
                beginSentence(skipToText({line, at + dashes}), true);
                return at + dashes;
            }
            return at + 1;
        }
        if (c == '(' || c == '[') {
            // "(¿De dónde la sacaron?)": a question within the brackets that open a sentence
            // gets its marks within.
            if (Place{line, at} == m_s.start) {
                m_s.bracketed = skipToText({line, at + 1});
            }
            return at + 1;
        }
        if (c == ')' || c == ']') {
            m_s.bracketed.reset();
            return at + 1;
        }
        std::size_t next = at + 1;
        if (c == '?' || c == '!') {
            unsigned kinds = 0;
            for (next = at; next < text.size() && (text[next] == '?' || text[next] == '!');
                 ++next) {
                kinds |= text[next] == '?' ? kQuestion : kExclamation;
            }
            // "(1906-????)", "(1952?)": a date not known, no question.
            if (at > 0 && (IsDigit(ByteAt(text, at - 1)) || text[at - 1] == '-') &&
                next < text.size() && (text[next] == ')' || text[next] == ']')) {
                return next;
            }
            // "vue$$@@!!/!(*": symbols, no sentence.
            if (at > 0 && kSymbols[ByteAt(text, at - 1)]) {
                return next;
            }
            closingRun({line, at}, kinds, next - at);
        }
        if (const auto end = sentenceEndAt(text, at)) {
            beginSentence(skipToText({line, end}), true);
            next = std::max(next, end);
        }
        // An ellipsis is read as one.
        while (c == '.' && next < text.size() && text[next] == '.') {
            ++next;
        }
        return next;
    }

    // When the punctuation at text[at] ends a sentence, the offset after it and any closing
    // quotes and tags; 0 otherwise. ".", "…", ":", ";", "?" and "!" end a sentence when a space
    // or the end of the line follows; "?" and "!" also when a letter or an opening mark
    // follows at once. A period after an initial or a title ends nothing, nor a colon or a
    // semicolon inside a sentence whose opening mark stands, nor one in a sentence that a
    // question word opens.
    std::size_t sentenceEndAt(std::string_view text, std::size_t at) const {
        const auto c = text[at];
        const bool closing = c == '?' || c == '!';
        std::size_t end = at + 1;
        if (ByteAt(text, at) == 0xE2) {
            if (!HasAt(text, at, kEllipsis)) {
                return 0;
            }
            end = at + kEllipsis.size();
        }
        // "Quién llegará antes: el que corre o el que espera?", "Qué loco eres; no conoces a
        // nadie!": a sentence that a question word opens goes on after its colon or semicolon.
        if ((c == ':' || c == ';') &&
            (m_s.opened != 0 ||
             (inCue(m_s.start) && IsQuestionWordAt(textOf(m_s.start.line), m_s.start.at)))) {
            return 0;
        }
        while (end < text.size() &&
               (closing ? text[end] == '?' || text[end] == '!' : text[end] == c)) {
            ++end;
        }
        const std::size_t dots = end - at;
        end = AfterClosers(text, end);
        // An ellipsis that ends the cue's text may go on in the next cue.
        if (end == text.size() && (dots == 3 || c != '.') && !closing &&
            text.data() == m_cue.back().data()) {
            return 0;
        }
        if (end < text.size() && text[end] != ' ') {
            // "Ojos que no ven...¡Cartera que te limpian!": an ellipsis right after a word that a
            // word or an opening mark follows at once ends a sentence too.
            const bool ellipsis =
                (dots == 3 || c != '.') && LetterBefore(text, at) != std::string_view::npos;
            return (closing || ellipsis) &&
                           (OpeningMarkAt(text, end) != 0 || IsLetter(CodeAt(text, end)))
                       ? end
                       : 0;
        }
        if (c == '.' && dots == 1) {
            switch (PeriodAt(text, at)) {
            case Period::EndsNothing:
                return 0;
            case Period::EndsBeforeCapital: {
                const auto word = text.find_first_not_of(' ', end);
                if (word != std::string_view::npos && !IsUpperCase(CodeAt(text, word)) &&
                    OpeningMarkAt(text, word) == 0) {
                    return 0;
                }
                break;
            }
            case Period::Ends:
                break;
            }
        }
        return end;
    }

    void beginSentence(Place start, bool markable) {
        m_s.start = start;
        markable = markable && start != endOfCue();
        // A sentence that opens its line with an ellipsis carries on one that began earlier.
        m_s.markable =
            markable && !(inCue(start) && EllipsisLength(textOf(start.line), start.at) > 0 &&
                          start == lineText(start.line));
        m_s.opened = 0;
        m_s.questionClause.reset();
        m_s.afterComma.reset();
        m_s.leadClause.reset();
        m_s.mainClause.reset();
        m_s.bracketed.reset();
        m_s.conjunctionClause.reset();
        m_s.exclamationAfterConjunction = false;
        m_s.hadComma = false;
        m_s.leadChain = false;
        m_s.commaAtCueEnd = false;
        m_s.leadAtCueEnd = false;
        m_s.phraseAtCueEnd = false;
        m_s.subordinateAtCueEnd = false;
        m_s.mainChecked = false;
        m_s.cues = 0;
        m_s.earlier.clear();
    }

    // Whether the sentence of the last cue runs on into this one, and from where.
    void beginCue() {
        const Place first = skipToText({m_first, 0});
        const std::string_view text = first != endOfCue() ? textOf(first.line) : "";
        const char32_t code = CodeAt(text, first.at);
        const bool lower = IsLowerCase(code);
        const bool open = m_s.seenCue && m_s.end != CueEnd::Closed && m_s.nextLine == m_first;
        const bool ellipsis = open && first != endOfCue() && EllipsisLength(text, first.at) > 0;
        bool continues = false;
        if (open && !(first != endOfCue() && BeginsWithDash(text))) {
            switch (m_s.end) {
            case CueEnd::Closed:
                break;
            case CueEnd::Ellipsis:
                continues = lower || ellipsis;
                break;
            case CueEnd::Comma:
                continues = true;
                break;
            case CueEnd::Open:
                continues = lower || ellipsis || IsDigit(static_cast<unsigned char>(code));
                break;
            }
        }
        if (!continues) {
            // A cue that opens in lower case carries on a sentence this reading never saw.
            beginSentence(first, !lower);
            return;
        }
        if (++m_s.cues > kMostCuesOfASentence) {
            beginSentence(first, false);
            return;
        }
        // A cue of tags or dashes alone holds no word for a clause to start at: the sentence
        // goes on in the next.
        if (first == endOfCue()) {
            return;
        }
        if (m_s.commaAtCueEnd) {
            afterComma(first, m_s.leadAtCueEnd && !(m_s.phraseAtCueEnd && offersChoice(first)),
                       m_s.subordinateAtCueEnd);
            m_s.mainChecked = m_s.subordinateAtCueEnd;
        } else {
            outsideConjunction(ellipsis ? skipToText({first.line, first.at + 3}) : first, true);
        }
        // "Roderick..." / "...¿por qué crees que los": a question word after the ellipsis opens
        // a clause, as after a comma.
        if (m_s.end == CueEnd::Ellipsis && ellipsis) {
            const Place word = skipToText({first.line, first.at + 3});
            if (inCue(word) && OpensQuestionAt(textOf(word.line), word.at)) {
                m_s.questionClause = word;
            }
        }
    }

    // A comma followed by a word that opens a question or exclamation starts a clause there;
    // one followed by a tag question does for the closing run that ends that tag; the first
    // comma after a few words before the question proper does for any closing run.
    void comma(std::size_t line, std::size_t at) {
        const Place word = skipToText({line, at + 1});
        // The first comma of a sentence that a subordinator opens ends that clause; whether
        // one opens it is asked once a closing run or the end of the cue needs it.
        const bool first = !m_s.hadComma;
        const bool listed = first && isLead({line, at});
        // "A la vuelta del trabajo, ¿pasas por casa?": a phrase that a preposition opens stands
        // outside the question too; not one of the choices that "o" offers, "¿De día, o de
        // noche?", a question of them all (asked in the next cue if this one ends at the comma).
        const bool phrase = first && !listed && isPhrase({line, at});
        // "Vamos, Pedro, ¿no te acuerdas?": a vocative after the words before the question
        // stands outside it too.
        const bool lead =
            first ? listed || (phrase && !offersChoice(word))
                  : m_s.leadChain && m_s.leadClause && isVocativeAlone(*m_s.leadClause, {line, at});
        m_s.hadComma = true;
        m_s.leadChain = lead;
        m_s.commaAtCueEnd = word == endOfCue();
        m_s.leadAtCueEnd = lead;
        m_s.phraseAtCueEnd = phrase;
        m_s.subordinateAtCueEnd = first && m_s.commaAtCueEnd && opensWithSubordinator();
        if (!m_s.commaAtCueEnd) {
            afterComma(word, lead, first);
        }
    }

    bool opensWithSubordinator() const {
        return inCue(m_s.start) &&
               ListedWordLength(kSubordinatorList, textOf(m_s.start.line), m_s.start.at) > 0;
    }

    // mainCandidate: the comma is the sentence's first.
    void afterComma(Place word, bool lead, bool mainCandidate) {
        m_s.commaAtCueEnd = false;
        m_s.afterComma = word;
        if (mainCandidate) {
            m_s.mainClause = word;
        }
        const std::string_view text = textOf(word.line);
        if (OpensQuestionAt(text, word.at) || OpensAfterConjunctionAt(text, word.at)) {
            m_s.questionClause = word;
        } else if (outsideConjunction(word, false)) {
            // "Quien alaba mucho, pero nada da, miente!": the clause goes on after "pero".
            if (mainCandidate) {
                m_s.mainClause.reset();
            }
            return;
        } else if (lead && !FoldedWordLength(text, word.at, "que")) {
            m_s.leadClause = word;
        }
    }

    // After a "pero" at word, the clause that it brings in starts; whether there is one. Within
    // a line, an exclamation there keeps the words before it ("¡Todo se rompe, pero nadie cae!")
    // unless a word that opens one follows ("pero ¡qué bien!"); forExclamations: on the start
    // of a line that goes on with the sentence, it starts there anyway.
    bool outsideConjunction(Place word, bool forExclamations) {
        if (!inCue(word)) {
            return false;
        }
        const auto after = afterOutsideConjunction(word);
        if (!after) {
            return false;
        }
        m_s.conjunctionClause = after;
        m_s.exclamationAfterConjunction = forExclamations || opensQuestion(*after);
        return true;
    }

    // Where the clause after a "pero" at word starts, on its line or the next.
    std::optional<Place> afterOutsideConjunction(Place word) const {
        const auto length = OutsideConjunctionLength(textOf(word.line), word.at);
        if (length == 0) {
            return std::nullopt;
        }
        const Place after = skipToText({word.line, word.at + length});
        return inCue(after) ? std::optional(after) : std::nullopt;
    }

    bool opensQuestion(Place word) const {
        return inCue(word) && OpensQuestionAt(textOf(word.line), word.at);
    }

    // Whether the words from the sentence's start to the comma at place are an interjection,
    // a connector or a vocative, three words at most, in this cue.
    bool isLead(Place comma) const {
        const Place start = m_s.start;
        if (start.line != comma.line || !inCue(start) || comma.at <= start.at) {
            return false;
        }
        const std::string_view text = textOf(comma.line);
        const std::string_view words = text.substr(start.at, comma.at - start.at);
        if (std::ranges::count(words, ' ') > 2) {
            return false;
        }
        // An interjection or connector, then names and vocatives ("Oye Carlos"), or names and
        // vocatives alone ("Carlos", "Don Pedro"): every word but a leading interjection is a
        // vocative or begins with a capital.
        std::size_t at = start.at;
        if (const auto length = ListedWordLength(kLeadWordList, text, at);
            length > 0 && (at + length == comma.at || text[at + length] == ' ')) {
            at += length;
        }
        while (at < comma.at && text[at] == ' ') {
            ++at;
        }
        while (at < comma.at) {
            auto end = text.find(' ', at);
            end = end == std::string_view::npos || end > comma.at ? comma.at : end;
            if (!IsUpperCase(CodeAt(text, at)) &&
                ListedWordLength(kVocativeList, text, at) != end - at) {
                return false;
            }
            at = end;
            while (at < comma.at && text[at] == ' ') {
                ++at;
            }
        }
        return true;
    }

    // Whether the words from the sentence's start to the comma at place, in this cue, are a
    // phrase that a preposition opens and no question word.
    bool isPhrase(Place comma) const {
        const Place start = m_s.start;
        if (start.line != comma.line || !inCue(start) || comma.at <= start.at) {
            return false;
        }
        const std::string_view text = textOf(comma.line);
        const auto length = ListedWordLength(kPrepositionList, text, start.at);
        return length > 0 && text[start.at + length] == ' ' && !OpensQuestionAt(text, start.at);
    }

    // Whether "o" or "u", which offer a choice, stands as a word from word on, before the end
    // of the sentence on its line: "De día, o de noche?", "De fresa, chocolate o vainilla?".
    bool offersChoice(Place word) const {
        if (!inCue(word)) {
            return false;
        }
        const std::string_view text = textOf(word.line);
        for (std::size_t at = word.at; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '?' || c == '!' || c == '.' || c == ';' || c == ':') {
                return false;
            }
            if ((at == word.at || c == ' ') && (FoldedWordLength(text, at + (c == ' '), "o") > 0 ||
                                                FoldedWordLength(text, at + (c == ' '), "u") > 0)) {
                return true;
            }
        }
        return false;
    }

    bool isVocativeAlone(Place word, Place run) const {
        if (word.line != run.line || !inCue(word) || run.at < word.at) {
            return false;
        }
        const std::string_view text = textOf(word.line);
        const std::string_view words = text.substr(word.at, run.at - word.at);
        return words.find(' ') == words.npos &&
               (IsUpperCase(CodeAt(text, word.at)) ||
                ListedWordLength(kVocativeList, text, word.at) == words.size());
    }

    std::optional<Place> clauseFor(Place run, unsigned kinds) const {
        if (m_s.afterComma && inCue(*m_s.afterComma)) {
            const Place word = *m_s.afterComma;
            const auto length = TagQuestionLength(textOf(word.line), word.at);
            if (length > 0 && Place{word.line, word.at + length} == run) {
                return word;
            }
        }
        if (m_s.conjunctionClause &&
            ((kinds & kQuestion) != 0 || m_s.exclamationAfterConjunction) &&
            (!m_s.questionClause || IsBefore(*m_s.questionClause, *m_s.conjunctionClause))) {
            return m_s.conjunctionClause;
        }
        if (m_s.questionClause) {
            return m_s.questionClause;
        }
        // "Cuando quieras, Juan!": a vocative alone after the clause is no main clause.
        if (m_s.mainClause && (m_s.mainChecked || opensWithSubordinator()) &&
            !isVocativeAlone(*m_s.mainClause, run)) {
            return m_s.mainClause;
        }
        // A sentence that opens with "pero": in lower case it goes on with an earlier one, and
        // "pero" stays outside the marks of its question ("...; pero ¿qué ocurriría?"), and of its
        // exclamation at a line's start; an exclamative word after it opens the exclamation in
        // any case ("Pero ¡qué importa!").
        if (inCue(m_s.start)) {
            Place word = m_s.start;
            if (const auto dots = EllipsisLength(textOf(word.line), word.at)) {
                word = skipToText({word.line, word.at + dots});
            }
            if (const auto after = inCue(word) ? afterOutsideConjunction(word) : std::nullopt) {
                const bool lower = textOf(word.line)[word.at] == 'p';
                const bool lineStart = m_s.start == skipToText({m_s.start.line, 0});
                if ((kinds & kQuestion) != 0 ? lower
                                             : opensQuestion(*after) || (lower && lineStart)) {
                    return after;
                }
            }
        }
        // Exclamations keep the words before them: "¡Vamos, Jack!", "¡Señor, rápido!"; so does
        // a question whose comma comes before a vocative alone: "¿Sí, tío?".
        if (kinds != kQuestion || !m_s.leadClause || !inCue(*m_s.leadClause) ||
            isVocativeAlone(*m_s.leadClause, run)) {
            return std::nullopt;
        }
        return m_s.leadClause;
    }

    // A mark of the kind already open in the sentence is not added again.
    void closingRun(Place run, unsigned kinds, std::size_t length) {
        const unsigned needed = kinds & ~m_s.opened;
        // "!acinátas": a run that opens its sentence and a word follows asks nothing.
        if (needed == 0 ||
            (run == m_s.start && (IsLetter(CodeAt(textOf(run.line), run.at + length)) ||
                                  OpeningMarkAt(textOf(run.line), run.at + length) != 0))) {
            return;
        }
        place(run, quoted(run, length, clauseFor(run, needed)), needed,
              MarksFor(needed, textOf(run.line).substr(run.at, length), kinds));
    }

    // 'Dijo "¿A quién buscas?"': a run that a closing quote follows, of a quote opened within
    // the sentence after its clause's start, gets its marks inside the quote.
    std::optional<Place> quoted(Place run, std::size_t length, std::optional<Place> clause) const {
        const std::string_view text = textOf(run.line);
        std::size_t end = run.at + length;
        while (end < text.size() && MayBeTag(ByteAt(text, end)) && TagLength(text, end) > 0) {
            end += TagLength(text, end);
        }
        if (end == text.size() || !MayBeQuote(ByteAt(text, end)) || QuoteLength(text, end) == 0) {
            return clause;
        }
        const Place from = clause.value_or(m_s.start);
        const std::size_t begin = from.line == run.line ? from.at : 0;
        const auto open = OpenQuoteBefore(text, begin, run.at);
        if (open == std::string_view::npos) {
            return clause;
        }
        const Place inside = skipToText({run.line, open});
        return IsBefore(inside, run) ? inside : clause;
    }

    void place(Place run, std::optional<Place> clause, unsigned needed, std::string_view marks) {
        if (IsBefore(run, m_s.start) || (clause && IsBefore(run, *clause))) {
            return;
        }
        if (!clause && !m_s.markable) {
            return;
        }
        Place at = clause.value_or(m_s.bracketed.value_or(m_s.start));
        if (at == endOfCue()) {
            return;
        }
        if (!clause && at.line == run.line) {
            at.at = AfterSymbolWords(textOf(at.line), at.at, run.at);
        }
        for (const auto& mark : m_s.earlier) {
            if (mark.line == at.line && mark.offset == at.at) {
                needed &= ~KindsOf(mark.marks);
            }
        }
        // Marks are kept in text order. Closing runs of one sentence may share a start: the
        // marks go there once.
        const auto before = [](Place place, const OpeningMark& mark) {
            return IsBefore(place, {mark.line, mark.offset});
        };
        auto next = std::upper_bound(m_marks.begin(), m_marks.end(), at, before);
        for (auto placed = next; placed != m_marks.begin();) {
            --placed;
            if (placed->line != at.line || placed->offset != at.at) {
                break;
            }
            needed &= ~KindsOf(placed->marks);
        }
        if (needed != 0) {
            if (needed != KindsOf(marks)) {
                marks = needed == kExclamation ? kOpeningExclamation : kOpeningQuestion;
            }
            const OpeningMark mark{at.line, at.at, marks};
            m_marks.insert(next, mark);
            if (at.line < m_first) {
                m_s.earlier.push_back(mark);
            }
        }
    }

    // The first place at or after place that is not a space, a line end, a dialogue dash,
    // a formatting tag or a quote; the end of the cue if there is none.
    Place skipToText(Place place) const {
        while (place.line < m_first + m_cue.size()) {
            const std::string_view text = textOf(place.line);
            if (place.at >= text.size()) {
                place = {place.line + 1, 0};
                continue;
            }
            const auto c = ByteAt(text, place.at);
            std::size_t skip = 0;
            if (c == ' ') {
                skip = 1;
            } else if (MayBeTag(c)) {
                skip = TagLength(text, place.at);
            } else if (MayBeQuote(c) || c == '-') {
                skip = QuoteLength(text, place.at) + DashLength(text, place.at);
            }
            if (skip == 0) {
                return place;
            }
            place.at += skip;
        }
        return endOfCue();
    }

    Sentence& m_s;
    std::size_t m_first;
    std::span<const std::string_view> m_cue;
    std::vector<OpeningMark>& m_marks;
    std::optional<Place> m_lineText;
    std::size_t m_lineLine = 0;
};

// The first byte at or after at that is not a space, a dialogue dash, a formatting tag or a
// quote, within the line; the line's end if there is none.
std::size_t LineTextFrom(std::string_view text, std::size_t at) {
    // Most lines start with a letter, or with a dash and a space.
    static constexpr auto kMaySkip = [] {
        std::array<bool, 256> may{};
        for (const unsigned char c : {' ', '-', '"', '\'', '<', '{', '\xC2', '\xE2'}) {
            may[c] = true;
        }
        return may;
    }();
    // "- ¿" or "- " and a letter, as many a line of dialogue opens: its text is found at once.
    if (at + 2 < text.size() && text[at] == '-' && text[at + 1] == ' ') {
        const auto c = ByteAt(text, at + 2);
        if (!kMaySkip[c] || (c == 0xC2 && at + 3 < text.size() && ByteAt(text, at + 3) != 0xAB &&
                             ByteAt(text, at + 3) != 0xBB)) {
            return at + 2;
        }
    }
    // "<i>" and a letter, as a line in italics opens.
    if (at + 3 < text.size() && HasAt(text, at, "<i>") && !kMaySkip[ByteAt(text, at + 3)]) {
        return at + 3;
    }
    while (at < text.size()) {
        const auto c = ByteAt(text, at);
        if (!kMaySkip[c]) {
            break;
        }
        if (c == ' ' || c == '-') {
            ++at;
            continue;
        }
        std::size_t skip = 0;
        switch (c) {
        case '"':
        case '\'':
            skip = 1;
            break;
        case '<':
            // "<i>", which opens many a line of a film, with no call.
            skip = HasAt(text, at, "<i>") ? 3 : TagLength(text, at);
            break;
        case '{':
            skip = TagLength(text, at);
            break;
        case 0xC2:
            // "«" or "»"; most often it is an opening mark, which is text.
            skip = at + 1 < text.size() &&
                           (ByteAt(text, at + 1) == 0xAB || ByteAt(text, at + 1) == 0xBB)
                       ? 2
                       : 0;
            break;
        case 0xE2:
            skip = QuoteLength(text, at) + DashLength(text, at);
            break;
        default:
            break;
        }
        if (skip == 0) {
            break;
        }
        at += skip;
    }
    return at;
}

// Whether some closing run of the line may lack its mark: one of a kind that no opening mark
// before it, since the last place where a sentence may begin, stands for. Where a sentence
// begins is asked of no abbreviation or dash: any stop that may begin one forgets the marks.
// from: a stop after the line's text starts, before which no mark stands; end: where the
// closing tags and quotes after the line's last run or period begin.
bool MayLackMarks(std::string_view text, std::size_t from, std::size_t end) {
    unsigned opened = 0;
    const std::string_view scanned = text.substr(0, end);
    // Past the first stop, most often a comma, few bytes are left: they are looked at in place.
    const auto next = [scanned](std::size_t at) {
        return scanned.size() - at < 16 ? NextStopByByte(scanned, at) : NextStop(scanned, at);
    };
    for (std::size_t at = from; at < end; at = next(at)) {
        const auto c = ByteAt(text, at);
        if (MayBeTag(c)) {
            at += std::max<std::size_t>(TagLength(text, at), 1);
        } else if (c == 0xC2) {
            opened |= OpeningMarkAt(text, at++);
        } else if (c == '?' || c == '!') {
            unsigned kinds = 0;
            for (; at < text.size() && (text[at] == '?' || text[at] == '!'); ++at) {
                kinds |= text[at] == '?' ? kQuestion : kExclamation;
            }
            if ((kinds & ~opened) != 0) {
                return true;
            }
            opened = 0;
        } else {
            if (c != ',' && c != '(' && c != ')' && c != '[' && c != ']') {
                opened = 0;
            }
            ++at;
        }
    }
    return false;
}

// The short way through a cue whose every line of text ends a sentence of its own, after a
// cue that ended one: each line is read alone. Most lines then either hold no run that lacks
// its mark, or are one sentence with no stop before the run that ends it, whose mark goes at
// the line's start as the scan would put it. Any other line leaves the cue to the scan
// (false). On the generated film it halves the finder's work (callgrind: 86M -> 45M
// instructions for 50,000 cues).
// lastWords: the words of line lastText of the cue, its last line of text, found already.
bool FindLineByLine(std::size_t firstLine, std::span<const std::string_view> cue,
                    std::size_t lastText, std::string_view lastWords,
                    std::vector<OpeningMark>& marks) {
    bool first = true;
    for (std::size_t k = 0; k < cue.size(); ++k) {
        const std::string_view text = cue[k];
        if (text.empty()) {
            continue;
        }
        const char back = text.back();
        const std::string_view words = back == '?' || back == '!' || back == '.' ? text
                                       : k == lastText                           ? lastWords
                                                       : WithoutClosers(text);
        if (words.empty()) {
            return false;
        }
        const bool firstText = std::exchange(first, false);
        const char c = words.back();
        // No mark stands before where the line's text starts.
        const auto textStart = [text] {
            // A letter, "- " and an opening mark or a letter, or "<i>" and a letter, as most lines
            // open.
            if (IsAsciiLetter(ByteAt(text, 0))) {
                return std::size_t{0};
            }
            if (text.size() > 3 && text[0] == '-' && text[1] == ' ' &&
                (IsAsciiLetter(ByteAt(text, 2)) ||
                 (ByteAt(text, 2) == 0xC2 && ByteAt(text, 3) != 0xAB && ByteAt(text, 3) != 0xBB))) {
                assert(LineTextFrom(text, 0) == 2);
                return std::size_t{2};
            }
            if (text.size() > 3 && HasAt(text, 0, "<i>") && IsAsciiLetter(ByteAt(text, 3))) {
                assert(LineTextFrom(text, 0) == 3);
                return std::size_t{3};
            }
            return LineTextFrom(text, 0);
        };
        if (c != '?' && c != '!') {
            // A single period that ends the sentence, and no run that may lack its mark. Most
            // such lines hold no "?" or "!" at all: two looks for a byte tell, and the line is
            // read no further.
            if (c != '.' || (words.size() > 1 && words[words.size() - 2] == '.') ||
                PeriodAt(text, words.size() - 1) == Period::EndsNothing ||
                (HasClosingMark(words) &&
                 MayLackMarks(text, NextStop(text, textStart()), words.size()))) {
                return false;
            }
            continue;
        }
        const std::size_t start = textStart();
        // Most often an opening mark, when the line's text starts with a stop.
        const std::size_t stop =
            start < text.size() && kStops[ByteAt(text, start)] ? start : NextStop(text, start);
        // The run and its kinds, read back from its end at once.
        std::size_t run = words.size() - 1;
        unsigned kinds = c == '?' ? kQuestion : kExclamation;
        for (; run > 0; --run) {
            const char closing = words[run - 1];
            if (closing != '?' && closing != '!') {
                break;
            }
            kinds |= closing == '?' ? kQuestion : kExclamation;
        }
        // "vue$$@@!!": a run after symbols ends no sentence.
        if (run > 0 && kSymbols[ByteAt(text, run - 1)]) {
            return false;
        }
        if (start >= run || stop != run) {
            // "- ¿Dónde estabas?": its marks open the line's text and no stop comes before the
            // run, the most common line of a file that has its marks.
            unsigned opened = 0;
            std::size_t after = start;
            // Most often a letter, which no call is needed to tell from a mark.
            for (unsigned mark = 0; after < text.size() && ByteAt(text, after) == 0xC2 &&
                                    (mark = OpeningMarkAt(text, after)) != 0;
                 after += 2) {
                opened |= mark;
            }
            if (after != start && (kinds & ~opened) == 0 && NextStop(text, after) == run) {
                continue;
            }
            if (ByteAt(text, stop) == ',') {
                // "Hay algo detrás de mí, ¿verdad?": after the first comma, spaces and the marks
                // of the run with no stop before it lack nothing, as the walk over the stops
                // would find.
                std::size_t marked = stop + 1;
                while (marked < run && text[marked] == ' ') {
                    ++marked;
                }
                unsigned tagOpened = 0;
                std::size_t tagAfter = marked;
                // Up to the run at most, which ends before the line does.
                for (unsigned mark = 0;
                     ByteAt(text, tagAfter) == 0xC2 && (mark = OpeningMarkAt(text, tagAfter)) != 0;
                     tagAfter += 2) {
                    tagOpened |= mark;
                }
                if (tagAfter != marked && (kinds & ~tagOpened) == 0 &&
                    NextStop(text, tagAfter) == run) {
                    assert(!MayLackMarks(text, stop, words.size()));
                    continue;
                }
            }
            if (MayLackMarks(text, stop, words.size())) {
                return false;
            }
            continue;
        }
        // One sentence whose first stop is its closing run, and no quote that the run closes.
        for (std::size_t at = words.size(); at < text.size(); ++at) {
            if (MayBeQuote(ByteAt(text, at)) && QuoteLength(text, at) > 0) {
                return false;
            }
        }
        std::optional<std::size_t> clause;
        if (const auto length = AsciiLowerCase(ByteAt(text, start)) == 'p'
                                    ? OutsideConjunctionLength(text, start)
                                    : 0) {
            // Most often one space and a letter follow: "Pero yo".
            const std::size_t next = start + length;
            const std::size_t after =
                next + 1 < text.size() && text[next] == ' ' && IsAsciiLetter(ByteAt(text, next + 1))
                    ? next + 1
                    : LineTextFrom(text, next);
            assert(after == LineTextFrom(text, next));
            if (after >= run) {
                return false;
            }
            const bool lower = text[start] == 'p';
            // Most often a word that opens no question, told with no call.
            if ((kinds & kQuestion) != 0
                    ? lower
                    : lower || (kQuestionFirstBytes[AsciiLowerCase(ByteAt(text, after))] &&
                                OpensQuestionAt(text, after))) {
                clause = after;
            }
        }
        // A cue that opens in lower case carries on a sentence this reading never saw, unless a
        // dash set off by spaces, which the scan reads as a new speaker's, stands before it.
        if (!clause && firstText &&
            (ByteAt(text, start) < 0x80 ? ByteAt(text, start) >= 'a' && ByteAt(text, start) <= 'z'
                                        : IsLowerCase(CodeAt(text, start)))) {
            if (text.substr(0, start).find_first_of("-\xE2") != std::string_view::npos) {
                return false;
            }
            continue;
        }
        const std::size_t at = clause.value_or(
            IsAsciiLetter(ByteAt(text, start)) ? start : AfterSymbolWords(text, start, run));
        // A run of one mark, most runs, is mirrored with no call.
        const std::string_view mirrored =
            words.size() - run == 1 ? kinds == kExclamation ? kOpeningExclamation : kOpeningQuestion
                                    : MarksFor(kinds, words.substr(run), kinds);
        assert(mirrored == MarksFor(kinds, words.substr(run), kinds));
        marks.push_back({firstLine + k, at, mirrored});
    }
    return true;
}

// The first line that a later cue may still put a mark on, as far as the cues have been read.
std::size_t FirstOpenLine(const Sentence& s) {
    if (!s.seenCue || s.end == CueEnd::Closed) {
        return s.nextLine;
    }
    std::size_t first = s.markable ? s.start.line : s.nextLine;
    for (const auto& clause : {s.questionClause, s.leadClause, s.mainClause, s.conjunctionClause}) {
        if (clause) {
            first = std::min(first, clause->line);
        }
    }
    return first;
}

// Puts off the reading of a cue that holds no closing run; textLines: its lines of text.
void Defer(Sentence& s, std::size_t firstLine, std::span<const std::string_view> cue,
           std::size_t textLines, CueEnd end) {
    if (s.deferred.empty()) {
        s.openBefore = FirstOpenLine(s);
        s.seenBefore = s.seenCue;
        s.endBefore = s.end;
        s.nextLineBefore = s.nextLine;
        s.deferredText.clear();
        s.deferredLines.clear();
    }
    s.deferred.push_back({firstLine, cue.size(), textLines, s.deferredLines.size(), end});
    // Its lines of text: the scan reads no further.
    for (const std::string_view line : cue.first(textLines)) {
        s.deferredLines.emplace_back(s.deferredText.size(), line.size());
        s.deferredText += line;
    }
}

// Reads the cues put off, in order, as the scan would have read each when it came.
void ReadDeferred(Sentence& s) {
    if (s.deferred.empty()) {
        return;
    }
    const bool seenCue = s.seenCue;
    const CueEnd end = s.end;
    const std::size_t nextLine = s.nextLine;
    s.seenCue = s.seenBefore;
    s.end = s.endBefore;
    s.nextLine = s.nextLineBefore;
    for (const auto& cue : s.deferred) {
        s.deferredViews.clear();
        for (std::size_t k = 0; k < cue.textLines; ++k) {
            const auto [offset, length] = s.deferredLines[cue.firstText + k];
            s.deferredViews.push_back(std::string_view(s.deferredText).substr(offset, length));
        }
        Scanner(s, cue.firstLine, s.deferredViews, s.noMarks).scan(cue.textLines - 1);
        assert(s.noMarks.empty());
        s.seenCue = true;
        s.end = cue.end;
        s.nextLine = cue.firstLine + cue.size;
    }
    s.deferred.clear();
    s.seenCue = seenCue;
    s.end = end;
    s.nextLine = nextLine;
}

} // namespace

OpeningMarkFinder::OpeningMarkFinder(bool shortWay)
    : m_sentence(std::make_unique<Sentence>()), m_shortWay(shortWay) {}
OpeningMarkFinder::~OpeningMarkFinder() = default;

void OpeningMarkFinder::findIn(std::size_t firstLine, std::span<const std::string_view> cue,
                               std::vector<OpeningMark>& marks) {
    marks.clear();
    Sentence& sentence = *m_sentence;
    // The cue's text ends at its last line that is neither blank nor the next cue's number.
    auto lastText = cue.size();
    // Most often a blank line and the next cue's number.
    if (lastText >= 2 && cue[lastText - 2].empty() && IsNoText(cue[lastText - 1])) {
        lastText -= 2;
    }
    while (lastText > 0 && IsNoText(cue[lastText - 1])) {
        --lastText;
    }
    const std::string_view lastLine = lastText > 0 ? cue[lastText - 1] : "";
    const char back = lastLine.empty() ? 0 : lastLine.back();
    const std::string_view lastWords =
        back == '?' || back == '!' || back == '.' ? lastLine : WithoutClosers(lastLine);
    const CueEnd end = lastText > 0 ? EndOf(lastWords) : CueEnd::Closed;
    // A cue whose text ends a sentence is read up to its last closing run, most often its end.
    std::size_t last = cue.size();
    if (end == CueEnd::Closed &&
        (lastWords.empty() || (lastWords.back() != '?' && lastWords.back() != '!'))) {
        // The blank line and number after the text hold neither.
        const auto text = cue.first(lastText);
        const auto withRun = std::find_if(text.rbegin(), text.rend(), HasClosingMark);
        last = static_cast<std::size_t>(text.rend() - withRun);
    } else {
        last = lastText;
    }
    const bool afresh =
        !sentence.seenCue || sentence.end == CueEnd::Closed || sentence.nextLine != firstLine;
    if (last > 0 && !(m_shortWay && afresh && end == CueEnd::Closed &&
                      FindLineByLine(firstLine, cue.first(last), lastText - 1, lastWords, marks))) {
        marks.clear();
        if (afresh) {
            // The scan begins a new sentence: what was put off is no longer asked for.
            sentence.deferred.clear();
        }
        // A cue that leaves its sentence open with no "?" or "!" in it, most often one that ends
        // in an ellipsis or a comma: its scan waits until a later cue needs what it leaves open,
        // and most often none does (the corpus's Spanish film without its marks, forty times
        // over: the pass 82.4M -> 79.9M instructions, callgrind).
        if (m_shortWay && end != CueEnd::Closed && sentence.deferred.size() < kMostDeferredCues &&
            std::ranges::none_of(cue.first(lastText), HasClosingMark)) {
            Defer(sentence, firstLine, cue, lastText, end);
        } else {
            ReadDeferred(sentence);
            Scanner(sentence, firstLine, cue.first(std::max(last, lastText)), marks).scan(last - 1);
        }
    } else {
        // A sentence ends or begins with this cue, which the scan did not read: nothing before
        // it is asked for again.
        sentence.deferred.clear();
    }
    sentence.seenCue = true;
    sentence.end = last > 0 ? end : CueEnd::Closed;
    sentence.nextLine = firstLine + cue.size();
    m_firstKept = sentence.deferred.empty() ? FirstOpenLine(sentence) : sentence.openBefore;
}

std::size_t OpeningMarkFinder::firstOpenLine() {
    ReadDeferred(*m_sentence);
    m_firstKept = FirstOpenLine(*m_sentence);
    return m_firstKept;
}

// The marks' few bytes go in one by one and no piece is empty: a copy of a few bytes or of none
// costs a call to memcpy, and its branches on the length are mispredicted.
void AppendWithMarks(std::string& out, std::string_view text, std::span<const OpeningMark> marks) {
    std::size_t from = 0;
    for (const auto& mark : marks) {
        if (mark.offset > from) {
            out.append(text.data() + from, mark.offset - from);
        }
        for (const char byte : mark.marks) {
            out.push_back(byte);
        }
        from = mark.offset;
    }
    out.append(text.data() + from, text.size() - from);
}

} // namespace timing
