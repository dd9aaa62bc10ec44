// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "window_fixture.h"

#include "app/start.h"

namespace {

// Opens the window with files from the command line and compares what it shows with a window on
// which the same files were dropped, then looks at what a file dialog leaves in the configuration
// folder and at the language of Qt's own strings. Seen flattens the visible state into one list of
// strings, so a single comparison covers it, and QtStrings does the same for standard buttons and
// a context menu. Windows from app::OpenWindow are handed to Watch before a test looks at them.
// The configuration folder is the one named by XDG_CONFIG_HOME, which has to be set before these
// tests run.
class StartTest : public WindowTest {
protected:
    // What the user sees of a load.
    QStringList Seen() const {
        QStringList seen = Lines();
        for (const char* name :
             {"txtTiempo0", "txtTiempo1", "txtTiempo2", "txtTiempo3", "txtName0", "txtName1"}) {
            // Text and state share one entry, such as "Two on", so a box that differs in either
            // fails the comparison.
            seen << Box(name)->text() + (Box(name)->isEnabled() ? " on" : " off");
        }
        seen << FocusName() << (Control("lblArchivo1")->isVisible() ? "prompt" : "no prompt")
             << (Control<QTimer>("tmrOpen")->isActive() ? "collapsing" : "still");
        for (const auto& message : messages) {
            seen << QString::number(message.icon) + u' ' + message.text;
        }
        return seen;
    }

    // Qt's own strings: the message boxes' buttons, the boxes' context menu.
    QStringList QtStrings() const {
        const QMessageBox::StandardButton buttons[] = {QMessageBox::Ok, QMessageBox::Save,
                                                       QMessageBox::Discard, QMessageBox::Cancel};
        // The box is never shown, since adding the standard buttons already gives them their
        // texts. It is destroyed on return, before the window that is its parent.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Varnoli"), QString(),
                        QMessageBox::Ok | QMessageBox::Save | QMessageBox::Discard |
                            QMessageBox::Cancel,
                        window.get());
        QStringList texts;
        for (const auto button : buttons) {
            texts << box.button(button)->text();
        }
        // The caller owns the menu that createStandardContextMenu returns.
        const std::unique_ptr<QMenu> menu(Box("txtName0")->createStandardContextMenu());
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                // Drops the shortcut that Qt puts after a tab: "&Undo" followed by a tab and
                // "Ctrl+Z" becomes "&Undo".
                texts << action->text().section(u'\t', 0, 0);
            }
        }
        return texts;
    }
};

TEST_F(StartTest, FilesOnTheCommandLineAreReadAsADropOfThemIs) {
    const QString one = WriteFile(QStringLiteral("One.srt"), SmallFilm());
    const QString two = WriteFile(QStringLiteral("Two.sub"), "2\r\n00:00:02,000 --> x\r\n");
    const QString missing = dir.filePath(QStringLiteral("missing.srt"));
    // Two files that exist, one that exists followed by one that does not, and no file at all.
    const QStringList cases[] = {{one, two}, {one, missing}, {}};
    for (const QStringList& files : cases) {
        Watch(app::OpenWindow(files));
        // Delivers the queued method calls posted to the window itself, so that what they change
        // is in place before Seen looks.
        QApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        // Taken as plain strings now, because the window is moved away below.
        const QStringList fromCommandLine = Seen();
        // Kept open meanwhile: its Qt strings are the ones in use.
        const std::unique_ptr<window::frmVarnoli> opened = std::move(window);
        Open();
        if (!files.isEmpty()) {
            DropFiles(files);
        }
        EXPECT_EQ(fromCommandLine, Seen()) << files.join(u' ').toStdString();
    }
    // What they saw: the last file of two, and a failure's message.
    Watch(app::OpenWindow({one, two}));
    EXPECT_EQ(Box("txtName0")->text(), "Two");
    Watch(app::OpenWindow({one, missing}));
    // Stops the test when there is no message, as the next line reads the first one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "«missing.srt»: El archivo no existe.");
}

TEST_F(StartTest, TheFileDialogLeavesNoSettingsBehind) {
    Watch(app::OpenWindow({}));
    {
        // The braces destroy the dialog before the folder is listed, so whatever it stores on
        // closing would be found too.
        QFileDialog dialog(window.get(), QString(), dir.path());
        dialog.show();
    }
    const QDir config(qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_EQ(config.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST_F(StartTest, QtSpeaksSpanishUnlessALanguageFileIsInUse) {
    Watch(app::OpenWindow({}));
    // The four buttons in the order QtStrings asks for them, then the menu's entries without
    // separators.
    EXPECT_EQ(QtStrings(),
              (QStringList{"Aceptar", "Guardar", "Descartar", "Cancelar", "&Deshacer", "&Rehacer",
                           "Cor&tar", "&Copiar", "&Pegar", "Borrar", "Seleccionar todo"}));

    // A language file in the user's configuration folder: its texts, and Qt's strings in the
    // system's language, English here.
    const QString ini =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
            .filePath(
                QStringLiteral("varnoli/%1.ini")
                    .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()));
    // The language file takes the base name of the running executable, and its folder has to exist
    // before the file can be opened for writing.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Drop here\nCalibrate\nSave\n");
    // Closed so that its text is on disk before the next window looks for it.
    file.close();
    Watch(app::OpenWindow({}));
    // Removed once the window is open, so that windows of later tests find no language file.
    QFile::remove(ini);
    EXPECT_EQ(Control<QLabel>("lblBoton0")->text(), "Calibrate");
    EXPECT_EQ(QtStrings(), (QStringList{"OK", "Save", "Discard", "Cancel", "&Undo", "&Redo", "Cu&t",
                                        "&Copy", "&Paste", "Delete", "Select All"}));
}

} // namespace
