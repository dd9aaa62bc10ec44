// SPDX-License-Identifier: GPL-3.0-or-later
// A real frmVarnoli on the offscreen platform, with what it would show recorded.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "qt_print.h"

#include "window/main_window.h"
#include "window/shape.h"

struct Message {
    QMessageBox::Icon icon;
    QString text;
    QMessageBox::StandardButtons buttons;
};

struct OpenDialog {
    QString folder;
    QString filters;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }

    // Opens the window with the given language file lines beside it, or none.
    void Open(const QByteArray* languageFile = nullptr);
    // Takes over a window opened elsewhere: records what it would show, shows it and waits
    // until it is active.
    void Watch(std::unique_ptr<window::frmVarnoli> opened);

    // By name, then by type: qobject_cast checks the class (and, when built, that it has its
    // own meta-object), so a control of another type is a failure, never a wrong cast.
    template <typename T = QWidget> T* Control(const char* name) const {
        QObject* found = window->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        auto* control = qobject_cast<T*>(found);
        EXPECT_TRUE(found == nullptr || control != nullptr)
            << name << " is a " << found->metaObject()->className();
        return control;
    }
    QLineEdit* Box(const char* name) const { return Control<QLineEdit>(name); }
    window::Shape* Outline(const char* name) const { return Control<window::Shape>(name); }

    // Writes a file into the test's folder and gives its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& path) const;

    // A drop of the given files where the user lets go, at a point of the window: reaches the
    // control there that takes drops, as Qt's own delivery does. True when it was accepted.
    bool DropAt(QPoint point, const QStringList& paths) const;
    bool DropUrlsAt(QPoint point, const QList<QUrl>& urls) const;
    bool DropText(QPoint point) const;
    void DropFiles(const QStringList& paths) const { ASSERT_TRUE(DropAt({50, 50}, paths)); }

    // One tick of tmrOpen, while it runs; all of them until it stops.
    bool Tick() const;
    int TickToEnd() const;

    QStringList Lines() const;
    QString FocusName() const;

    QTemporaryDir dir;
    std::unique_ptr<window::frmVarnoli> window;
    std::vector<Message> messages;
    // What the user presses in a message box with more than one button.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    std::vector<QPoint> popups;
    std::vector<OpenDialog> dialogs;
    QString chosenFile; // what the file dialog gives
};

// A small film in CR LF, its first cue at 00:00:10,500.
QByteArray SmallFilm();
// The same film calibrated to 00:00:12,000 with the opening marks.
QByteArray SmallFilmAtTwelveSeconds();
