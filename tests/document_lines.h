// SPDX-License-Identifier: GPL-3.0-or-later
// Documents as plain lists of lines, for tests that compare them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"

inline std::vector<std::string> LinesOf(const document::Document& document) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < document.size(); ++i) {
        lines.emplace_back(document[i]);
    }
    return lines;
}

// The lines joined by LF and split again as a file's text is, so a CR at the end of a line
// goes with its line end.
inline document::Document DocumentOf(const std::vector<std::string>& lines,
                                     document::Encoding encoding = document::Encoding::Utf8) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return document::Document(std::move(text), encoding);
}
