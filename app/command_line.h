// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: files to open in the window, or a re-timing with no window.
#pragma once

#include <variant>

#include <QString>
#include <QStringList>

#include "app/retime.h"

namespace app {

struct OpenFiles {
    QStringList paths; // read as a drop of them is read
};
// --help and --version: printed on standard output.
struct ShowText {
    QString text;
};
struct UsageError {
    QString message;
};

using Command = std::variant<OpenFiles, ShowText, UsageError, RetimeJob>;

// The program's arguments, its own name first, as QCoreApplication would read them.
QStringList Arguments(int argc, char* argv[]);

// Whether the arguments open the window: only file names, no option. Known before any
// application object exists, so that the program without a window needs no display.
bool OpensWindow(const QStringList& arguments);

Command ParseCommandLine(const QStringList& arguments);

} // namespace app
