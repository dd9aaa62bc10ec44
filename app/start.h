// SPDX-License-Identifier: GPL-3.0-or-later
// How the program starts: its window, or its work without one.
#pragma once

#include <memory>

#include <QStringList>

#include "app/command_line.h"
#include "window/main_window.h"

namespace app {

// Needs no application object. Whether the window has somewhere to be shown: a display to
// reach, or a Qt platform that needs none (QT_QPA_PLATFORM=offscreen, vnc, ...).
bool HasDisplay();
// Without one: says so on standard error and gives the exit status.
int NoDisplay();

// Needs a QApplication. The window shown, with its language file and Qt's own strings in its
// language; the files are read as a drop of them once the event loop runs.
std::unique_ptr<window::frmVarnoli> OpenWindow(const QStringList& files);

// Needs a QCoreApplication only, and no display: help, version, usage errors and re-timing.
// Prints on standard output and standard error; gives the exit status.
int RunWithoutWindow(const Command& command);

} // namespace app
