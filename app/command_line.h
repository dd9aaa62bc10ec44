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
// --help: the options, worded once the application's translations are in.
struct ShowHelp {};
// --version: printed on standard output.
struct ShowText {
    QString text;
};
struct UsageError {
    QString message;
};

using Command = std::variant<OpenFiles, ShowHelp, ShowText, UsageError, RetimeJob>;

// The program's arguments, its own name first, as QCoreApplication would read them.
QStringList Arguments(int argc, char* argv[]);

// Needs no application object: what it gives decides which one the program creates, so that
// the program without a window needs no display. After "--" every argument is a file name.
Command ParseCommandLine(const QStringList& arguments);

// The text of --help. Needs the application object, for the program's name and Qt's headings.
QString HelpText();

} // namespace app
