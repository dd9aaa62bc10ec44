// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass: one offset for every timing line, the clean-up for the rest.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "document/document.h"

namespace timing {

struct CalibrationResult {
    std::array<std::string, 4> boxes;           // the four box texts, normalised
    std::optional<document::Document> document; // the new document, or nothing on failure
};

// boxes are the reference time's hours, minutes, seconds and milliseconds texts.
CalibrationResult Calibrate(const document::Document& document,
                            const std::array<std::string, 4>& boxes, bool addMarks);
// The same for a caller that gives the document up: the new one is written over its line
// table, so that a large document is never held twice. The document is left empty, whether
// the pass succeeds or not.
CalibrationResult Calibrate(document::Document&& document, const std::array<std::string, 4>& boxes,
                            bool addMarks);

} // namespace timing
