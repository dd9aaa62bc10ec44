// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the real subtitle files of the shared corpus with the standard library alone.
#pragma once

#include <string>
#include <vector>

namespace testing_corpus {

enum class Bytes { Utf8, Latin1 };

// The file's lines without their line ends (LF, with one CR before it); Latin-1 bytes are
// turned into the UTF-8 of the code point of the same value.
std::vector<std::string> ReadLines(const std::string& name, Bytes bytes);

} // namespace testing_corpus
