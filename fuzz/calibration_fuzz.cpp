// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration pass on any bytes: the first four lines are the box texts, the rest the
// document. A pass that succeeds gives one line for each line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/document.h"
#include "timing/calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 4> boxes;
    for (auto& box : boxes) {
        const auto end = std::min(input.find('\n'), input.size());
        box = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    const document::Document document(std::string(input), document::Encoding::Utf8);
    for (const bool addMarks : {true, false}) {
        const auto result = timing::Calibrate(document, boxes, addMarks);
        if (result.document && result.document->size() != document.size()) {
            std::abort();
        }
        if (result.document) {
            (void)timing::Calibrate(*result.document, result.boxes, addMarks);
        }
    }
    return 0;
}
