// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/retime.h"

#include <new>
#include <optional>
#include <variant>

#include <QRegularExpression>

#include "files/loading.h"
#include "files/saving.h"
#include "texts/calibration_failure.h"
#include "texts/file_messages.h"
#include "texts/interface_texts.h"
#include "timing/calibration.h"

namespace app {

std::optional<std::array<std::string, 4>> FirstCueBoxes(const QString& time) {
    static const QRegularExpression pattern(
        QStringLiteral("^(-?[0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})[,.]([0-9]{3})$"));
    const auto match = pattern.match(time);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    std::array<std::string, 4> boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = match.captured(static_cast<int>(i) + 1).toStdString();
    }
    // The window would drop the sign of a zero hour and shift the other way.
    if (boxes[0].starts_with('-') && boxes[0].find_first_not_of("-0") == std::string::npos) {
        return std::nullopt;
    }
    return boxes;
}

RetimeOutcome Retime(const RetimeJob& job) {
    auto read = files::ReadTextFile(job.file);
    if (const auto* error = std::get_if<files::FileError>(&read)) {
        return {kNotRead, texts::FileMessage(*error)};
    }
    auto& file = std::get<files::TextFile>(read);
    const auto messages = texts::BuiltInTexts().mensajes;
    std::optional<timing::CalibrationResult> result;
    try {
        // The loaded document is not needed after the pass: the new one takes its place.
        result = timing::Calibrate(std::move(file.document), job.boxes, job.addMarks);
    } catch (const std::bad_alloc&) {
        return {kNotCalibrated, messages[1] + u' ' + texts::CalibrationOutOfMemory()};
    }
    if (!result->document) {
        return {kNotCalibrated,
                messages[1] + u' ' + texts::CalibrationFailureCause(*result->failure)};
    }
    // Over the file itself, a change that another program made meanwhile is not overwritten.
    const files::LoadedFile loaded{job.file, file.stamp};
    const auto saved = files::WriteTextFile(*result->document, job.output, &loaded);
    if (const auto* error = std::get_if<files::FileError>(&saved)) {
        return {kNotWritten, messages[2] + u' ' + texts::FileMessage(*error)};
    }
    return {kWritten, {}};
}

} // namespace app
