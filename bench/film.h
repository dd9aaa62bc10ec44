// SPDX-License-Identifier: GPL-3.0-or-later
// Generated documents shaped like a film: cue number, timing line, one or two dialogue
// lines, blank line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace bench {

// The timing line of a film's cue: 2.5 s up, every 3.217 s.
std::string FilmTimingLine(std::size_t cue);

// Hands over the film's lines one by one, so that a large film need not be held at once.
void ForEachFilmLine(std::size_t lineCount, const std::function<void(std::string_view)>& take);

std::vector<std::string> GenerateFilm(std::size_t lineCount);
// The same film as a document read from a UTF-8 file.
document::Document FilmDocument(std::size_t lineCount);

enum class FileBytes { Utf8, Windows1252 };
// Writes the film with CR LF line ends.
void WriteFilm(const std::string& path, std::size_t lineCount, FileBytes bytes);

} // namespace bench
