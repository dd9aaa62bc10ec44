// SPDX-License-Identifier: GPL-3.0-or-later
// Re-timing a file with no window: the same pass and the same save as the window's.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include <QString>

namespace app {

// The exit statuses of the program without a window.
enum ExitStatus : int {
    kWritten = 0,
    kNotRead = 1,
    kNoDisplay = 1, // the window, with no graphical session to show it in
    kNotCalibrated = 2,
    kNotWritten = 3,
    kUsageError = 64,
    kInterrupted = 130, // stopped by Ctrl+C (SIGINT) before anything was written, as a shell says
};

// [-]HH:MM:SS,mmm (or "." before the milliseconds) as the texts of the four time boxes:
// hours, minutes and seconds of one or two digits, milliseconds of three. As in the window, a
// minus sign belongs to the hours alone ("-01:59:59,500" is half a second before zero), so
// "-00" is refused. Nothing for any other text.
std::optional<std::array<std::string, 4>> FirstCueBoxes(const QString& time);

// FROM:TO, two frame rates such as 25:23.976 (a "," also stands for the point); nothing for any
// other text, or a rate that is not positive.
std::optional<std::pair<double, double>> FrameRates(const QString& text);

// What decides the new times: where the first cue goes (as the user types it into the time
// boxes), where the last one goes, a frame-rate change, or a film or subtitle to sync to.
struct RetimeJob {
    std::optional<std::array<std::string, 4>> firstCue;
    std::optional<std::array<std::string, 4>> lastCue;
    std::optional<std::pair<double, double>> frameRates;
    QString syncTo;
    int audioTrack = 0; // the film's N-th audio track, from 1; 0: the one that matches best
    bool addMarks = true;
    QString file;
    QString output; // the file itself to replace it
};

struct RetimeOutcome {
    ExitStatus status;
    QString message; // one line for the user: why it failed, or what a sync found
};

// Reads the file, calibrates it and writes the result, as the window's load, "Calibrar" and
// "Guardar" do. progress(fraction) tells how far a sync to a film has come. A stop requested
// before the save ends the job with kInterrupted and nothing written. A target that is the film
// or subtitle synced to is refused before anything is read.
RetimeOutcome Retime(const RetimeJob& job, std::stop_token stop = {},
                     const std::function<void(double)>& progress = {});

} // namespace app
