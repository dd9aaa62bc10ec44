// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/opening_marks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace timing {
namespace {

constexpr unsigned kExclamation = 1;
constexpr unsigned kQuestion = 2;

constexpr std::string_view kOpeningExclamation = "\u00A1"; // ¡
constexpr std::string_view kOpeningQuestion = "\u00BF";    // ¿

// Words that open a question or an exclamation, and the prepositions that may stand before
// them ("con quién", "por qué").
constexpr std::string_view kQuestionWords[] = {
    "qu\u00E9",    "qui\u00E9n",  "qui\u00E9nes", "c\u00F3mo",    "cu\u00E1ndo",
    "cu\u00E1nto", "cu\u00E1nta", "cu\u00E1ntos", "cu\u00E1ntas", "d\u00F3nde",
    "ad\u00F3nde", "cu\u00E1l",   "cu\u00E1les",  "acaso",
};
constexpr std::string_view kPrepositions[] = {
    "a",     "con",   "de",    "en",    "para",   "por",   "sin",
    "desde", "hasta", "hacia", "sobre", "contra", "entre", "seg\u00FAn",
};
// Short questions tagged onto a statement: "Hay algo detrás de mí, ¿verdad?".
constexpr std::string_view kTagQuestions[] = {
    "verdad",         "no",        "eh",  "s\u00ED", "vale", "cierto", "entiendes", "de acuerdo",
    "no es as\u00ED", "no crees",  "ves", "sabes",   "ok",   "okey",   "entendido", "o\u00EDste",
    "me oyes",        "recuerdas",
};

// A place in the cue's text: a line of the cue and a byte offset in it.
struct Place {
    std::size_t line;
    std::size_t at;

    bool operator==(const Place&) const = default;
};

bool IsBefore(Place a, Place b) {
    return a.line < b.line || (a.line == b.line && a.at < b.at);
}

unsigned char ByteAt(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool HasAt(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at).starts_with(what);
}

unsigned char LowerCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Latin letters outside ASCII start with a lead byte from C3 (U+00C0) to C9 (U+027F).
bool IsLetterStart(unsigned char c) {
    return IsAsciiLetter(c) || (c >= 0xC3 && c <= 0xC9);
}

bool IsLowerCaseAt(std::string_view text, std::size_t at) {
    const auto c = ByteAt(text, at);
    if (c >= 'a' && c <= 'z') {
        return true;
    }
    // U+00DF to U+00FF, but the division sign U+00F7.
    return c == 0xC3 && at + 1 < text.size() && ByteAt(text, at + 1) >= 0x9F &&
           ByteAt(text, at + 1) != 0xB7;
}

// The second and third bytes of a three-byte character U+2000 to U+203F.
unsigned char PunctuationAt(std::string_view text, std::size_t at) {
    return ByteAt(text, at) == 0xE2 && at + 2 < text.size() && ByteAt(text, at + 1) == 0x80
               ? ByteAt(text, at + 2)
               : 0;
}

// The kind of opening mark at text[at], or 0.
unsigned OpeningMarkAt(std::string_view text, std::size_t at) {
    if (ByteAt(text, at) != 0xC2 || at + 1 == text.size()) {
        return 0;
    }
    const auto c = ByteAt(text, at + 1);
    return c == 0xA1 ? kExclamation : c == 0xBF ? kQuestion : 0;
}

// "-", "–" or "—".
std::size_t DashLength(std::string_view text, std::size_t at) {
    if (text[at] == '-') {
        return 1;
    }
    const auto c = PunctuationAt(text, at);
    return c == 0x93 || c == 0x94 ? 3 : 0;
}

// Opening and closing quotes alike: " ' « » “ ” „ ‘ ’.
std::size_t QuoteLength(std::string_view text, std::size_t at) {
    switch (ByteAt(text, at)) {
    case '"':
    case '\'':
        return 1;
    case 0xC2: {
        const auto c = at + 1 < text.size() ? ByteAt(text, at + 1) : 0;
        return c == 0xAB || c == 0xBB ? 2 : 0;
    }
    case 0xE2: {
        const auto c = PunctuationAt(text, at);
        return (c >= 0x98 && c <= 0x99) || (c >= 0x9C && c <= 0x9E) ? 3 : 0;
    }
    default:
        return 0;
    }
}

std::size_t EllipsisLength(std::string_view text, std::size_t at) {
    const bool dots =
        at + 2 < text.size() && text[at] == '.' && text[at + 1] == '.' && text[at + 2] == '.';
    return dots || PunctuationAt(text, at) == 0xA6 ? 3 : 0;
}

// A formatting tag: <i>, </i>, <font color="red">, {\an8}.
std::size_t TagLength(std::string_view text, std::size_t at) {
    const auto c = text[at];
    if (c == '{') {
        if (!HasAt(text, at, "{\\")) {
            return 0;
        }
        // Up to the closing brace, if no other opening brace comes first.
        for (auto end = at + 2; end < text.size() && text[end] != '{'; ++end) {
            if (text[end] == '}') {
                return end + 1 - at;
            }
        }
        return 0;
    }
    if (c != '<') {
        return 0;
    }
    std::size_t name = at + 1;
    if (name < text.size() && text[name] == '/') {
        ++name;
    }
    if (name == text.size() || !IsAsciiLetter(ByteAt(text, name))) {
        return 0;
    }
    for (auto end = name + 1; end < text.size() && text[end] != '<'; ++end) {
        if (text[end] == '>') {
            return end + 1 - at;
        }
    }
    return 0;
}

bool MayBeTag(unsigned char c) {
    return c == '<' || c == '{';
}

bool MayBeQuote(unsigned char c) {
    return c == '"' || c == '\'' || c == 0xC2 || c == 0xE2;
}

// The length of word at text[at], compared without case in ASCII, when a word ends there.
std::size_t WordLength(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (LowerCase(ByteAt(text, at + i)) != static_cast<unsigned char>(word[i])) {
            return 0;
        }
    }
    const std::size_t end = at + word.size();
    return end == text.size() || !IsLetterStart(ByteAt(text, end)) ? word.size() : 0;
}

// The bytes that a word of the list begins with: a word is compared only where one stands.
template <std::size_t N>
constexpr std::array<bool, 256> FirstBytes(const std::string_view (&words)[N]) {
    std::array<bool, 256> first{};
    for (const std::string_view word : words) {
        first[static_cast<unsigned char>(word.front())] = true;
    }
    return first;
}

constexpr auto kQuestionWordStarts = FirstBytes(kQuestionWords);
constexpr auto kPrepositionStarts = FirstBytes(kPrepositions);
constexpr auto kTagQuestionStarts = FirstBytes(kTagQuestions);

bool StartsOneOf(const std::array<bool, 256>& starts, std::string_view text, std::size_t at) {
    return at < text.size() && starts[LowerCase(ByteAt(text, at))];
}

bool IsQuestionWordAt(std::string_view text, std::size_t at) {
    return StartsOneOf(kQuestionWordStarts, text, at) &&
           std::ranges::any_of(kQuestionWords,
                               [&](std::string_view word) { return WordLength(text, at, word); });
}

// A word that opens a question or exclamation, alone or after a preposition.
bool OpensQuestionAt(std::string_view text, std::size_t at) {
    if (IsQuestionWordAt(text, at)) {
        return true;
    }
    if (!StartsOneOf(kPrepositionStarts, text, at)) {
        return false;
    }
    for (const std::string_view preposition : kPrepositions) {
        if (const auto length = WordLength(text, at, preposition)) {
            auto next = at + length;
            if (next == text.size() || text[next] != ' ') {
                continue;
            }
            while (next < text.size() && text[next] == ' ') {
                ++next;
            }
            return next < text.size() && IsQuestionWordAt(text, next);
        }
    }
    return false;
}

// The length of a tag question at text[at] that a "?" follows at once.
std::size_t TagQuestionLength(std::string_view text, std::size_t at) {
    if (!StartsOneOf(kTagQuestionStarts, text, at)) {
        return 0;
    }
    for (const std::string_view tag : kTagQuestions) {
        const auto length = WordLength(text, at, tag);
        if (length && at + length < text.size() && text[at + length] == '?') {
            return length;
        }
    }
    return 0;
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

std::string_view MarksFor(unsigned needed, char last) {
    if (needed == (kExclamation | kQuestion)) {
        return last == '!' ? "\u00A1\u00BF" : "\u00BF\u00A1";
    }
    return needed == kExclamation ? kOpeningExclamation : kOpeningQuestion;
}

unsigned KindsOf(std::string_view marks) {
    unsigned kinds = 0;
    for (std::size_t at = 0; at < marks.size(); ++at) {
        kinds |= OpeningMarkAt(marks, at);
    }
    return kinds;
}

// The bytes the scan looks at; all others are plain text to it. Of a character of several
// bytes it looks at the lead byte.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c : {'?', '!', ',', '.', ':', ';', '<', '{', '\xC2', '\xE2'}) {
        stops[c] = true;
    }
    return stops;
}();

// When the punctuation at text[at] ends a sentence, the offset after it and any closing quotes
// and tags; 0 otherwise. ".", "…", ":", ";", "?" and "!" end a sentence when a space or the end
// of the line follows; "?" and "!" also when a letter or an opening mark follows at once.
std::size_t SentenceEndAt(std::string_view text, std::size_t at) {
    const auto c = text[at];
    const bool closing = c == '?' || c == '!';
    std::size_t end = at + 1;
    if (ByteAt(text, at) == 0xE2) {
        if (PunctuationAt(text, at) != 0xA6) {
            return 0;
        }
        end = at + 3;
    }
    while (end < text.size() && (closing ? text[end] == '?' || text[end] == '!' : text[end] == c)) {
        ++end;
    }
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
    if (end == text.size() || text[end] == ' ') {
        return end;
    }
    return closing && (OpeningMarkAt(text, end) != 0 || IsLetterStart(ByteAt(text, end))) ? end : 0;
}

// The first byte at or after at that may be one the scan looks at: ASCII punctuation from
// "!" to "?", "{" and above, and every byte of a character of several. Eight bytes at a time,
// since letters and spaces make up most of any dialogue.
std::size_t NextCandidate(std::string_view text, std::size_t at) {
    constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080;
    constexpr std::uint64_t kLow = 0x7F7F'7F7F'7F7F'7F7F;
    constexpr auto kEach = [](unsigned c) { return c * std::uint64_t{0x0101'0101'0101'0101}; };
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        const std::uint64_t low = word & kLow;
        // Per byte, in its high bit, with no carry from one byte into the next: at least "!",
        // at least "@", at least "{", not ASCII.
        const std::uint64_t fromBang = low + kEach(0x80 - '!');
        const std::uint64_t fromAt = low + kEach(0x80 - '@');
        const std::uint64_t fromBrace = low + kEach(0x80 - '{');
        std::uint64_t candidates = ((fromBang & ~fromAt) | fromBrace | word) & kHigh;
        if (candidates != 0) {
            if constexpr (std::endian::native == std::endian::big) {
                candidates = __builtin_bswap64(candidates);
            }
            return at + static_cast<std::size_t>(std::countr_zero(candidates)) / 8;
        }
    }
    return at;
}

// Whether the text holds a "?" or a "!", eight bytes at a time: most lines are short, and
// two calls of memchr for each would cost more than the search.
bool HasClosingMark(std::string_view text) {
    constexpr std::uint64_t kLow = 0x7F7F'7F7F'7F7F'7F7F;
    constexpr std::uint64_t kQuestions = 0x3F3F'3F3F'3F3F'3F3F;
    constexpr std::uint64_t kExclamations = 0x2121'2121'2121'2121;
    // The high bit of each byte of x that is zero.
    const auto zeros = [](std::uint64_t x) { return ~(((x & kLow) + kLow) | x | kLow); };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((zeros(word ^ kQuestions) | zeros(word ^ kExclamations)) != 0) {
            return true;
        }
    }
    return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                       [](char c) { return c == '?' || c == '!'; });
}

// Reads the cue once from its start, one sentence after the other, and gives each closing run
// the marks that its sentence or clause lacks at its start. Each byte is looked at a bounded
// number of times, so a cue of any length takes time in proportion to its length.
class Scanner {
public:
    Scanner(std::span<const std::string_view> cue, std::vector<OpeningMark>& marks)
        : m_cue(cue), m_marks(marks) {}

    // Up to the last line that holds a closing run: nothing after it gets a mark.
    void scan(std::size_t lastLine) {
        for (std::size_t line = 0; line <= lastLine; ++line) {
            const std::string_view text = m_cue[line];
            // A line that begins with a dialogue dash begins a sentence; otherwise the line
            // break counts as a space and the sentence goes on.
            if (line == 0 || BeginsWithDash(text)) {
                beginSentence(skipToText({line, 0}));
            }
            for (std::size_t at = NextCandidate(text, 0); at < text.size();
                 at = NextCandidate(text, at)) {
                const auto c = ByteAt(text, at);
                if (!kStops[c]) {
                    ++at;
                    continue;
                }
                if (MayBeTag(c)) {
                    // A whole tag is skipped, whatever it holds.
                    const std::size_t length = TagLength(text, at);
                    at += std::max<std::size_t>(length, 1);
                    continue;
                }
                if (c == 0xC2) {
                    m_opened |= OpeningMarkAt(text, at);
                    ++at;
                    continue;
                }
                if (c == ',') {
                    comma({line, at + 1});
                    ++at;
                    continue;
                }
                std::size_t next = at + 1;
                if (c == '?' || c == '!') {
                    unsigned kinds = 0;
                    for (next = at; next < text.size() && (text[next] == '?' || text[next] == '!');
                         ++next) {
                        kinds |= text[next] == '?' ? kQuestion : kExclamation;
                    }
                    closingRun({line, at}, kinds, text[next - 1]);
                }
                if (const auto end = SentenceEndAt(text, at)) {
                    beginSentence(skipToText({line, end}));
                    next = std::max(next, end);
                }
                at = next;
            }
        }
    }

private:
    void beginSentence(Place start) {
        m_start = start;
        m_opened = 0;
        m_questionClause.reset();
        m_lastComma.reset();
        m_continues.reset();
    }

    // A comma followed by a word that opens a question or exclamation starts a clause there;
    // one followed by a tag question does for the closing run that ends that tag.
    void comma(Place after) {
        m_lastComma = after;
        const Place word = skipToText(after);
        if (word.line < m_cue.size() && OpensQuestionAt(m_cue[word.line], word.at)) {
            m_questionClause = word;
        }
    }

    std::optional<Place> clauseFor(Place run) const {
        if (m_lastComma) {
            const Place word = skipToText(*m_lastComma);
            if (word.line < m_cue.size()) {
                const auto length = TagQuestionLength(m_cue[word.line], word.at);
                if (length > 0 && Place{word.line, word.at + length} == run) {
                    return word;
                }
            }
        }
        return m_questionClause;
    }

    // A mark of the kind already open in the sentence is not added again.
    void closingRun(Place run, unsigned kinds, char last) {
        const unsigned needed = kinds & ~m_opened;
        if (needed != 0) {
            place(run, clauseFor(run), needed, last);
        }
    }

    void place(Place run, std::optional<Place> clause, unsigned needed, char last) {
        if (IsBefore(run, m_start) || (clause && IsBefore(run, *clause))) {
            return;
        }
        if (!clause) {
            // Asked once a sentence, and only of one that needs a mark at its start.
            if (!m_continues) {
                m_continues = continuesEarlierCue(m_start);
            }
            if (*m_continues) {
                return;
            }
        }
        const Place at = clause.value_or(m_start);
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
            m_marks.insert(next, {at.line, at.at, MarksFor(needed, last)});
        }
    }

    // An ellipsis that opens a line, or a lower-case letter that opens the cue, carries on a
    // sentence whose opening mark stands in an earlier cue.
    bool continuesEarlierCue(Place start) const {
        if (start.line == m_cue.size()) {
            return false;
        }
        const std::string_view text = m_cue[start.line];
        return (IsLowerCaseAt(text, start.at) && start == skipToText({0, 0})) ||
               (EllipsisLength(text, start.at) > 0 && start == skipToText({start.line, 0}));
    }

    // The first place at or after place that is not a space, a line end, a dialogue dash,
    // a formatting tag or a quote.
    Place skipToText(Place place) const {
        while (place.line < m_cue.size()) {
            const std::string_view text = m_cue[place.line];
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
        return {m_cue.size(), 0};
    }

    std::span<const std::string_view> m_cue;
    std::vector<OpeningMark>& m_marks;

    // The sentence being read.
    Place m_start{};
    unsigned m_opened = 0;                 // the kinds of opening marks that stand in it
    std::optional<Place> m_questionClause; // the last comma clause a question word opens
    std::optional<Place> m_lastComma;      // just after its last comma
    std::optional<bool> m_continues;       // it began in an earlier cue, once asked
};

} // namespace

void FindOpeningMarks(std::span<const std::string_view> cue, std::vector<OpeningMark>& marks) {
    marks.clear();
    const auto last = std::find_if(cue.rbegin(), cue.rend(),
                                   [](std::string_view line) { return HasClosingMark(line); });
    if (last != cue.rend()) {
        Scanner(cue, marks).scan(static_cast<std::size_t>(cue.rend() - last) - 1);
    }
}

void AppendWithMarks(std::string& out, std::string_view text, std::span<const OpeningMark> marks) {
    std::size_t from = 0;
    for (const auto& mark : marks) {
        out.append(text.data() + from, mark.offset - from).append(mark.marks);
        from = mark.offset;
    }
    out.append(text.data() + from, text.size() - from);
}

} // namespace timing
