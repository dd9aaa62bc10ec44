#include "timing/dialogue_line.h"

#include <algorithm>
#include <initializer_list>

namespace timing {
namespace {

constexpr std::string_view kOpeningExclamation = "\u00A1"; // ¡
constexpr std::string_view kOpeningQuestion = "\u00BF";    // ¿

std::string_view TrimSpaces(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Which opening marks stand in text. Both are C2 followed by A1 or BF in UTF-8.
CueMarks MarksIn(std::string_view text) {
    CueMarks marks;
    for (auto at = text.find('\xC2'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\xC2', at + 1)) {
        marks.exclamation = marks.exclamation || text[at + 1] == kOpeningExclamation[1];
        marks.question = marks.question || text[at + 1] == kOpeningQuestion[1];
    }
    return marks;
}

// A line that opens with an ellipsis, after an optional dialogue dash, carries on a
// sentence of an earlier cue, whose opening mark stands there.
bool ContinuesSentence(std::string_view text) {
    for (const std::string_view dash : {"-", "\u2013", "\u2014"}) {
        if (text.starts_with(dash)) {
            text.remove_prefix(dash.size());
            text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
            break;
        }
    }
    return text.starts_with("...") || text.starts_with("\u2026");
}

} // namespace

std::string CleanDialogueLine(std::string_view line, bool addMarks) {
    CueMarks cue;
    return CleanDialogueLine(line, addMarks, cue);
}

std::string CleanDialogueLine(std::string_view line, bool addMarks, CueMarks& cue) {
    const std::string_view text = TrimSpaces(line);
    if (!addMarks || text.empty()) {
        return std::string(text);
    }
    const CueMarks before = cue;
    const CueMarks here = MarksIn(text);
    cue.exclamation = cue.exclamation || here.exclamation;
    cue.question = cue.question || here.question;

    std::string_view mark;
    if (text.back() == '!' && !here.exclamation && !before.exclamation) {
        mark = kOpeningExclamation;
    } else if (text.back() == '?' && !here.question && !before.question) {
        mark = kOpeningQuestion;
    }
    if (mark.empty() || ContinuesSentence(text)) {
        return std::string(text);
    }
    std::string result;
    result.reserve(mark.size() + text.size());
    result += mark;
    result += text;
    return result;
}

} // namespace timing
