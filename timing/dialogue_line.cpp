// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/dialogue_line.h"

#include <vector>

#include "timing/opening_marks.h"

namespace timing {

std::string_view TrimSpaces(std::string_view line) {
    if (line.empty() || (line.front() != ' ' && line.back() != ' ')) {
        return line;
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string CleanDialogueLine(std::string_view line, bool addMarks) {
    const std::string_view bom = line.starts_with(kByteOrderMark) ? kByteOrderMark : "";
    const std::string_view text = TrimSpaces(line.substr(bom.size()));
    std::vector<OpeningMark> marks;
    if (addMarks) {
        FindOpeningMarks({&text, 1}, marks);
    }
    std::string result;
    result.reserve(bom.size() + text.size() + 4 * marks.size());
    result += bom;
    AppendWithMarks(result, text, marks);
    return result;
}

} // namespace timing
