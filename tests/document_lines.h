// SPDX-License-Identifier: GPL-3.0-or-later
// Documents as plain lists of lines, for tests that compare them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

inline std::vector<std::string> LinesOf(const document::Document& document) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < document.size(); ++i) {
        lines.emplace_back(document[i]);
    }
    return lines;
}

inline document::Document DocumentOf(const std::vector<std::string>& lines,
                                     document::Encoding encoding = document::Encoding::Utf8) {
    return document::FromLines(std::vector<std::string_view>(lines.begin(), lines.end()), encoding);
}
