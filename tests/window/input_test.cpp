// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "window_fixture.h"

namespace {

// Drives the window with simulated keys, clicks and drops, then reads back the boxes, the list,
// the recorded messages and the files on disk. Tests on this fixture start with a small film
// already dropped, so the time boxes begin at its first cue, 00:00:10,500; the last two tests run
// on WindowTest itself and start with nothing loaded. Calibrating moves the first cue to the time
// in the boxes and shifts the rest by the same amount. Messages and dialogs pile up within a test,
// so a count includes the earlier ones.
class LoadedWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        film = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
        DropFiles({film});
        TickToEnd();
    }

    // Selecting the old text first makes the keys replace it instead of adding to it. Taking the
    // focus makes the box left behind pad itself, while the box typed into stays unpadded until
    // the focus leaves it.
    void Type(const char* box, const QString& text) {
        Box(box)->setFocus();
        Box(box)->selectAll();
        QTest::keyClicks(Box(box), text);
    }

    QString film;
};

TEST_F(LoadedWindowTest, EnterWalksTheTimeBoxesAndThenCalibrates) {
    Type("txtTiempo0", "5");
    QTest::keyClick(Box("txtTiempo0"), Qt::Key_Return);
    EXPECT_EQ(Box("txtTiempo0")->text(), "05");
    EXPECT_EQ(FocusName(), "txtTiempo1");
    // Enter puts the cursor after the two digits and selects nothing, so a test that types here
    // next has to select the text itself or the full box refuses the keys.
    EXPECT_EQ(Box("txtTiempo1")->cursorPosition(), 2);
    EXPECT_FALSE(Box("txtTiempo1")->hasSelectedText());

    QTest::keyClick(Box("txtTiempo1"), Qt::Key_Enter); // the keypad's Enter too
    EXPECT_EQ(FocusName(), "txtTiempo2");
    QTest::keyClick(Box("txtTiempo2"), Qt::Key_Return);
    EXPECT_EQ(FocusName(), "txtTiempo3");
    EXPECT_EQ(Lines()[1], "00:00:10,500 --> 00:00:13,000");

    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    EXPECT_TRUE(messages.empty());
    // The boxes now read 05 00 10 500 and the first cue was at 10,500, so the shift is five hours:
    // the start becomes 05:00:10,500 and the end, 13,000 before, 05:00:13,000.
    EXPECT_EQ(Lines()[1], "05:00:10,500 --> 05:00:13,000");
    EXPECT_EQ(Lines()[2], "¡Hola!");
    EXPECT_EQ(FocusName(), "txtTiempo2");
    // Enter itself never reached a box.
    EXPECT_EQ(Box("txtTiempo3")->text(), "500");
}

TEST_F(LoadedWindowTest, TimeBoxesTakeAnyCharacterUpToTheirLengthAndPadWhenLeft) {
    Type("txtTiempo1", "7");
    QTest::keyClick(Box("txtTiempo1"), Qt::Key_Tab);
    EXPECT_EQ(Box("txtTiempo1")->text(), "07");
    Type("txtTiempo3", "45");
    Box("txtTiempo0")->setFocus();
    // Padding follows from losing the focus, not from a key, and the milliseconds fill to three
    // digits: "45" becomes "045", which keeps it 45 ms.
    EXPECT_EQ(Box("txtTiempo3")->text(), "045");
    Type("txtTiempo0", "ab");
    Box("txtTiempo1")->setFocus();
    EXPECT_EQ(Box("txtTiempo0")->text(), "ab");
    // The first key replaces the selected text, the second fills the box, and the third finds no
    // room and is dropped.
    Type("txtTiempo2", "123");
    EXPECT_EQ(Box("txtTiempo2")->text(), "12");
    Type("txtTiempo3", "1234");
    EXPECT_EQ(Box("txtTiempo3")->text(), "123");

    // "ab" counts as zero; "1a" is no number and the pass fails, the document unchanged.
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    // The pass that read "ab" as zero also writes the hours back as "00". With 07, 12 and 123 in
    // the other boxes, the first cue goes from 10,500 to 00:07:12,123.
    EXPECT_EQ(Box("txtTiempo0")->text(), "00");
    // Taken after the successful pass, so the failing one is compared with the shifted lines and
    // not with the film as it was dropped.
    const QStringList before = Lines();
    Type("txtTiempo1", "1a");
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].text,
              "El contenido del archivo no es compatible.\n\nMinutos: «1a» no es un número.");
    // The refused text stays in its box to be corrected, and the focus goes to the seconds just as
    // after a pass that works.
    EXPECT_EQ(Box("txtTiempo1")->text(), "1a");
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(FocusName(), "txtTiempo2");
}

TEST_F(LoadedWindowTest, ANegativeHourIsShownWhole) {
    Type("txtTiempo0", "-1");
    QTest::keyClick(Box("txtTiempo0"), Qt::Key_Return);
    // The sign stays in front of the padded digit, which makes three characters in a box that
    // takes two typed ones; cutting it to two would lose the hour.
    EXPECT_EQ(Box("txtTiempo0")->text(), "-01");
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    // The sign belongs to the hours alone and the other fields count forward from them: 10,500
    // less one hour is -3589.5 s, written as -1 h plus 10,500 and not as -00:59:49,500.
    EXPECT_EQ(Lines()[1], "-01:00:10,500 --> -01:00:13,000");
}

TEST_F(LoadedWindowTest, ADocumentThatDoesNotCalibrateStaysAsItWas) {
    const QString broken =
        WriteFile(QStringLiteral("Broken.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n2\r\n"
                                                "00:00:03,000 -->\r\n");
    DropFiles({broken});
    const QStringList before = Lines();
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "El contenido del archivo no es compatible.\n\nLa línea 5 no es "
                                "una línea de tiempos completa: «00:00:03,000 -->».");
    EXPECT_EQ(Lines(), before);
}

TEST_F(LoadedWindowTest, ThePressedLookFollowsTheMouseButtons) {
    auto* button = Control("lblBoton1");
    window::Shape* outline = Outline("shpBoton1");
    const QString focus = FocusName();
    for (const Qt::MouseButton pressed : {Qt::LeftButton, Qt::MiddleButton}) {
        QTest::mousePress(button, pressed);
        EXPECT_EQ(outline->fill(), 1);
        QTest::mouseRelease(button, pressed);
        EXPECT_EQ(outline->fill(), 0);
    }
    EXPECT_EQ(FocusName(), focus);
    EXPECT_TRUE(popups.empty());

    // On screen the pressed button is inverted: white where it was black.
    const QPoint middle = button->geometry().topLeft() + QPoint(20, 20);
    EXPECT_EQ(window->grab().toImage().pixelColor(middle), QColor(Qt::black));
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(window->grab().toImage().pixelColor(middle), QColor(Qt::white));
    // The release of a different button from the one pressed ends the pressed look as well, so the
    // outline cannot stay inverted.
    QTest::mouseRelease(button, Qt::MiddleButton);
    EXPECT_EQ(window->grab().toImage().pixelColor(middle), QColor(Qt::black));
}

TEST_F(LoadedWindowTest, TheRightButtonOpensTheMenuWhoseItemTogglesTheMarks) {
    auto* button = Control("lblBoton0");
    QTest::mousePress(button, Qt::RightButton, {}, QPoint(30, 10));
    ASSERT_EQ(popups.size(), 1u);
    // The menu opens on the press, at the mouse position turned into screen coordinates, before
    // any release arrives.
    EXPECT_EQ(popups[0], button->mapToGlobal(QPoint(30, 10)));
    EXPECT_EQ(Outline("shpBoton0")->fill(), 0);
    QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(30, 10));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Lines()[2], "  Hola!"); // a right click runs no command

    auto* mnuAdd = Control<QAction>("mnuAdd");
    // The item starts checked, so the first trigger turns the marks off.
    mnuAdd->trigger();
    EXPECT_FALSE(mnuAdd->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    // With the marks off, calibrating still strips the two leading spaces. The boxes are
    // untouched, so the times do not move.
    EXPECT_EQ(Lines()[2], "Hola!");
    mnuAdd->trigger();
    EXPECT_TRUE(mnuAdd->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Lines()[2], "¡Hola!");
}

TEST_F(LoadedWindowTest, DropEditCalibrateAndSaveRoundTrip) {
    Type("txtTiempo2", "12");
    QTest::keyClick(Box("txtTiempo2"), Qt::Key_Return);
    // Enter left the cursor at the end of "500", and without this selection the "0" would not fit.
    Box("txtTiempo3")->selectAll();
    QTest::keyClicks(Box("txtTiempo3"), "0");
    // Enter in the last time box pads "0" to "000" and calibrates to 00:00:12,000, a shift of 1.5
    // s; Enter in the name box then saves.
    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    EXPECT_TRUE(messages.empty());
    const QByteArray expected = SmallFilmAtTwelveSeconds();
    EXPECT_EQ(ReadFile(film), expected);
    EXPECT_EQ(Box("txtTiempo3")->text(), "000");
    // Enter in the extension box runs nothing; a second save replaces the file alike.
    QFile::remove(film);
    QTest::keyClick(Box("txtName1"), Qt::Key_Return);
    EXPECT_FALSE(QFile::exists(film));
    // The file was removed above, so its return proves the write. A file that has vanished does
    // not count as changed by another program.
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(film), expected);
}

TEST_F(LoadedWindowTest, SavingKeepsTheEncodingAndReportsARefusedName) {
    QByteArray latin1 = SmallFilm();
    // The two UTF-8 pairs become single Latin-1 bytes. A lone E9 followed by a space is not valid
    // UTF-8, so the file cannot be read as such.
    latin1.replace("\xC2\xBFQu\xC3\xA9", "\xBFQu\xE9");
    const QString path = WriteFile(QStringLiteral("Latin.srt"), latin1);
    DropFiles({path});
    // Calibrating adds a "¡" that the file did not hold, so the save has to encode a new character
    // and not just copy bytes back.
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    EXPECT_TRUE(ReadFile(path).contains("\xA1Hola!\r\n"));

    Type("txtName0", "sub/Latin");
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].text, "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"
                                "El nombre no puede contener «/».");
    EXPECT_EQ(Box("txtName0")->text(), "sub/Latin");
}

TEST_F(LoadedWindowTest, SavingOverAFileAnotherProgramChangedIsRefused) {
    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton); // its own saves do not count
    EXPECT_TRUE(messages.empty());

    WriteFile(QStringLiteral("Film.srt"), "edited in another program\r\n");
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].text,
              "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"
              "Otro programa ha cambiado el archivo desde que se abrió; no se ha guardado nada "
              "para no perder ese cambio.");
    EXPECT_EQ(ReadFile(film), "edited in another program\r\n");

    // Under another name the document is saved; dropped again, the file is saved over.
    Type("txtName0", "Copia");
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    EXPECT_EQ(messages.size(), 1u);
    // The copy begins with the first cue's number: it is the document held in the window, not the
    // text the other program wrote.
    EXPECT_TRUE(ReadFile(dir.filePath(QStringLiteral("Copia.srt"))).startsWith("1\r\n"));
    // Dropping the file again makes its present content the loaded document, so the next save no
    // longer meets a change it does not know.
    DropFiles({film});
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, CtrlOLoadsTheFileChosenInTheDialogAsADropDoes) {
    const QString film = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
    // No file has been chosen yet, so the dialog returns as if cancelled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filters, "Archivos SubRip (*.srt);;Todos los archivos (*)");
    EXPECT_EQ(dialogs[0].folder, ""); // the working folder
    // Cancelled: nothing happens.
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(Control("lblArchivo1")->isVisible());
    EXPECT_TRUE(messages.empty());

    chosenFile = film;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.size(), 2u);
    // The list keeps the file's lines as they are: number, times, text and blank for the first
    // cue, so index 6 is the text of the second.
    EXPECT_EQ(Lines()[6], "- ¿Qué pasa?");
    EXPECT_EQ(Box("txtTiempo3")->text(), "500");
    EXPECT_EQ(Box("txtName0")->text(), "Film");
    EXPECT_EQ(FocusName(), "txtTiempo2");
    EXPECT_FALSE(Control("lblArchivo1")->isVisible());
    EXPECT_TRUE(Control<QTimer>("tmrOpen")->isActive());

    // From a time box too; the dialog starts in the loaded file's folder. A file that cannot
    // be read gives the drop's message.
    chosenFile = dir.filePath(QStringLiteral("missing.srt"));
    QTest::keyClick(Box("txtTiempo2"), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].folder, dir.path() + u'/');
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].text, "«missing.srt»: El archivo no existe.");
    // The failed load leaves the earlier document's name in place.
    EXPECT_EQ(Box("txtName0")->text(), "Film");
}

TEST_F(WindowTest, SavingBeforeAnyLoadWritesNothing) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The name boxes start as "Subtítulos" and "txt", so a save that went ahead would land on this
    // very file in the working folder.
    WriteFile(QStringLiteral("Subtítulos.txt"), "someone's notes\n");
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and the
    // process would stay in the temporary folder.
    QDir::setCurrent(previous);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].text, "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"
                                "No hay ningún archivo abierto: no se ha guardado nada.");
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("Subtítulos.txt"))), "someone's notes\n");
}

} // namespace
