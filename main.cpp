// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "app/command_line.h"
#include "app/start.h"

int main(int argc, char* argv[]) {
    const QStringList arguments = app::Arguments(argc, argv);
    // The command line is Varnoli's own: Qt reads none of it (its environment variables still
    // work), so that a file name is never taken for one of Qt's options.
    int qtArgc = 1;
    if (!app::OpensWindow(arguments)) {
        QCoreApplication application(qtArgc, argv);
        return app::RunWithoutWindow(arguments);
    }
    QApplication application(qtArgc, argv);
    const auto window = app::OpenWindow(arguments);
    return application.exec();
}
