// SPDX-License-Identifier: GPL-3.0-or-later
// Re-timing a file with no window: the same pass and the same save as the window's.
#pragma once

#include <array>
#include <optional>
#include <string>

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
};

// [-]HH:MM:SS,mmm (or "." before the milliseconds) as the texts of the four time boxes:
// hours, minutes and seconds of one or two digits, milliseconds of three. As in the window, a
// minus sign belongs to the hours alone ("-01:59:59,500" is half a second before zero), so
// "-00" is refused. Nothing for any other text.
std::optional<std::array<std::string, 4>> FirstCueBoxes(const QString& time);

struct RetimeJob {
    std::array<std::string, 4> boxes; // as the user types them into the time boxes
    bool addMarks = true;
    QString file;
    QString output; // the file itself to replace it
};

struct RetimeOutcome {
    ExitStatus status;
    QString message; // one line for the user; empty when written
};

// Reads the file, calibrates it and writes the result, as the window's load, "Calibrar" and
// "Guardar" do.
RetimeOutcome Retime(const RetimeJob& job);

} // namespace app
