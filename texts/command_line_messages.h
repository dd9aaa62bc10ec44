// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says on standard error when it starts with no window to show.
#pragma once

#include <QString>

namespace texts {

// The window was asked for where there is no graphical session.
QString WindowWithoutDisplay();

// File names alone ask for the window, not for work without one.
QString NoOptionsMeansTheWindow();

// What each exit status of the program without a window means, for --help: one paragraph.
QString ExitStatusHelp();

} // namespace texts
