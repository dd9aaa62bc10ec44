// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start, tested with real widgets on the offscreen platform and as a process.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // An English system, so that following the system's language shows.
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    // A configuration folder of the tests' own, with no language file in it.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
