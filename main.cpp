// SPDX-License-Identifier: GPL-3.0-or-later
#include <variant>

#include <QApplication>

#include "app/command_line.h"
#include "app/start.h"

int main(int argc, char* argv[]) {
    // One parse, before any application object: what it asks for picks the application.
    const app::Command command = app::ParseCommandLine(app::Arguments(argc, argv));
    // The command line is Varnoli's own: Qt reads none of it (its environment variables still
    // work), so that a file name is never taken for one of Qt's options.
    int qtArgc = 1;
    const auto* files = std::get_if<app::OpenFiles>(&command);
    if (!files) {
        QCoreApplication application(qtArgc, argv);
        return app::RunWithoutWindow(command);
    }
    if (!app::HasDisplay()) {
        return app::NoDisplay();
    }
    QApplication application(qtArgc, argv);
    const auto window = app::OpenWindow(files->paths);
    return application.exec();
}
