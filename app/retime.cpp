// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/retime.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <variant>

#include <QRegularExpression>

#include "files/loading.h"
#include "files/media_name.h"
#include "files/saving.h"
#include "jobs/sync_job.h"
#include "texts/calibration_failure.h"
#include "texts/file_messages.h"
#include "texts/interface_texts.h"
#include "texts/sync_messages.h"
#include "timing/calibration.h"
#include "timing/cue_times.h"
#include "timing/spoken_cues.h"
#include "timing/timing_line.h"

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

std::optional<std::pair<double, double>> FrameRates(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,4}(?:[.,][0-9]{1,6})?):([0-9]{1,4}(?:[.,][0-9]{1,6})?)$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const double from = match.captured(1).replace(u',', u'.').toDouble();
    const double to = match.captured(2).replace(u',', u'.').toDouble();
    if (from <= 0 || to <= 0) {
        return std::nullopt;
    }
    return std::pair{from, to};
}

namespace {

std::optional<double> BoxesTime(const std::array<std::string, 4>& boxes) {
    return timing::TimeToMs(boxes[0], boxes[1], boxes[2], boxes[3]);
}

struct Plan {
    std::array<std::string, 4> boxes;
    timing::TimingMap map;
    QString found; // what a sync found, for the user
};

// The map and the boxes that the job asks for; a failure outcome when a sync finds nothing.
std::variant<Plan, RetimeOutcome> PlanFor(const RetimeJob& job, const document::Document& document,
                                          std::stop_token stop,
                                          const std::function<void(double)>& progress) {
    const auto firstStart = timing::FirstCueStart(document);
    // Where the first cue goes by the map when no time was given; a second line that holds no
    // time makes the pass fail and say so.
    const auto boxesByMap = [&](const timing::TimingMap& map) {
        return job.firstCue ? *job.firstCue
               : firstStart ? timing::BoxesAt(map(*firstStart))
                            : std::array<std::string, 4>{"00", "00", "00", "000"};
    };
    if (!job.syncTo.isEmpty()) {
        const auto outcome = jobs::SyncToTrack(job.syncTo, timing::SpokenCueTimes(document),
                                               job.audioTrack, stop, progress);
        if (const auto* failure = std::get_if<jobs::SyncFailure>(&outcome)) {
            const bool unread = !std::holds_alternative<syncing::AlignFailure>(*failure);
            return RetimeOutcome{unread ? kNotRead : kNotCalibrated,
                                 texts::SyncFailureText(job.syncTo, *failure)};
        }
        const auto& found = std::get<jobs::SyncFound>(outcome);
        return Plan{boxesByMap(found.alignment.map), found.alignment.map,
                    texts::AlignmentSummary(found)};
    }
    if (job.lastCue) {
        const auto cues = timing::ReadCueTimes(document);
        const auto first = BoxesTime(*job.firstCue);
        const auto last = BoxesTime(*job.lastCue);
        std::optional<timing::TimingMap> map;
        if (firstStart && !cues.empty() && first && last) {
            map = timing::TwoPointMap(*firstStart, *first, cues.back().start, *last);
        }
        if (!map) {
            return RetimeOutcome{kNotCalibrated, texts::BuiltInTexts().mensajes[1] + u' ' +
                                                     texts::TwoPointsDrawNoLine()};
        }
        return Plan{*job.firstCue, *map, {}};
    }
    if (job.frameRates) {
        auto map = *timing::FrameRateMap(job.frameRates->first, job.frameRates->second);
        // Through the given time itself: moved from where the map puts the first cue, rounded
        // to a whole millisecond, every time would take that rounding on top of its own.
        const auto first = job.firstCue ? BoxesTime(*job.firstCue) : std::nullopt;
        if (first && firstStart) {
            map = map.shifted(*first - map(*firstStart));
        }
        return Plan{boxesByMap(map), map, {}};
    }
    return Plan{*job.firstCue, {}, {}};
}

} // namespace

RetimeOutcome Retime(const RetimeJob& job, std::stop_token stop,
                     const std::function<void(double)>& progress) {
    const auto messages = texts::BuiltInTexts().mensajes;
    // What is synced to is only read: no name, link or path of it may be the save's target.
    if (!job.syncTo.isEmpty()) {
        const files::LoadedFile reference{job.syncTo,
                                          files::StampOf(job.syncTo).value_or(files::FileStamp{})};
        if (files::IsLoadedFile(job.output, reference)) {
            return {kNotWritten, messages[2] + u' ' +
                                     texts::TargetIsReference(files::IsSubtitleName(job.syncTo))};
        }
    }
    auto read = files::ReadTextFile(job.file);
    if (const auto* error = std::get_if<files::FileError>(&read)) {
        return {kNotRead, texts::FileMessage(*error)};
    }
    auto& file = std::get<files::TextFile>(read);
    std::optional<timing::CalibrationResult> result;
    Plan plan;
    try {
        auto planned = PlanFor(job, file.document, stop, progress);
        // Whatever the sync found, the user has asked for no more.
        if (stop.stop_requested()) {
            return {kInterrupted, {}};
        }
        if (auto* outcome = std::get_if<RetimeOutcome>(&planned)) {
            return *outcome;
        }
        plan = std::move(std::get<Plan>(planned));
        // The loaded document is not needed after the pass: the new one takes its place.
        result = timing::Calibrate(std::move(file.document), plan.boxes, job.addMarks, plan.map);
    } catch (const std::bad_alloc&) {
        return {kNotCalibrated, messages[1] + u' ' + texts::CalibrationOutOfMemory()};
    }
    if (!result->document) {
        return {kNotCalibrated,
                messages[1] + u' ' + texts::CalibrationFailureCause(*result->failure)};
    }
    if (stop.stop_requested()) {
        return {kInterrupted, {}};
    }
    // Over the file itself, a change that another program made meanwhile is not overwritten.
    const files::LoadedFile loaded{job.file, file.stamp};
    const auto saved = files::WriteTextFile(*result->document, job.output, &loaded);
    if (const auto* error = std::get_if<files::FileError>(&saved)) {
        return {kNotWritten, messages[2] + u' ' + texts::FileMessage(*error)};
    }
    return {kWritten, plan.found};
}

} // namespace app
