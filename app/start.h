// SPDX-License-Identifier: GPL-3.0-or-later
// How the program starts: its window, or its work without one.
#pragma once

#include <memory>

#include <QStringList>

#include "window/main_window.h"

namespace app {

// Needs a QApplication. The window shown, with its language file and Qt's own strings in its
// language; the files of the command line are read as a drop of them once the event loop runs.
std::unique_ptr<window::frmVarnoli> OpenWindow(const QStringList& arguments);

// Needs a QCoreApplication only, and no display: help, version, usage errors and re-timing.
// Prints on standard output and standard error; gives the exit status.
int RunWithoutWindow(const QStringList& arguments);

} // namespace app
