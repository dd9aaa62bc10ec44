// SPDX-License-Identifier: GPL-3.0-or-later
// Closing with work not saved, Ctrl+S, and what a failed calibration says.
#include <utility>

#include <QApplication>
#include <QTest>

#include "window_fixture.h"

namespace {

// Closes the window after loads, calibrations and saves, and checks when it asks about unsaved
// work, what each answer does to the file, and what is said when a save or a calibration fails.
// The fixture records each message box in messages and replies with answer, so a test sets the
// answer first, acts, and then reads the messages. Tests that run through a table open a new
// window for each case, and their message counts start again from none.
const char* const kQuestion = "¿Guardar los cambios de «Film.srt»?";
const QMessageBox::StandardButtons kQuestionButtons =
    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;

// Load has to come before Calibrate, which moves the first cue of that document and needs the time
// boxes filled. Both leave the file on disk as it was.
class CloseTest : public WindowTest {
protected:
    void Load() {
        film = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
        DropFiles({film});
        TickToEnd();
    }
    // Twelve seconds, and Enter in the milliseconds box.
    void Calibrate() {
        // The boxes already hold 10 and 500 from the load, so each is selected whole for the typed
        // digits to replace them. The first pair spells out its type because the list's element
        // type is deduced from it.
        for (const auto& [name, text] : {std::pair{"txtTiempo2", "12"}, {"txtTiempo3", "0"}}) {
            Box(name)->setFocus();
            Box(name)->selectAll();
            QTest::keyClicks(Box(name), QString::fromLatin1(text));
        }
        QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
        // From 10,500 to 12,000 is a shift of 1,500 milliseconds, which takes the end from 13,000
        // to 14,500. A failure here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(Lines()[1], "00:00:12,000 --> 00:00:14,500");
    }
    // What the window's close button does.
    bool Close() { return window->close() && !window->isVisible(); }

    QString film;
};

TEST_F(CloseTest, ACalibrationNotSavedAsksAndGuardarClosesOnlyWhenItSaved) {
    const struct {
        const char* name;
        // Escape is none of the three buttons offered, and has to leave the window open as Cancel
        // does.
        QMessageBox::StandardButton answer;
        bool badName; // a name bar that no save can take
        bool closed;
        QByteArray written;
        std::size_t messages; // the question, and the save's failure
    } cases[] = {
        {"Cancelar", QMessageBox::Cancel, false, false, SmallFilm(), 1},
        {"Escape", QMessageBox::Escape, false, false, SmallFilm(), 1},
        {"Descartar", QMessageBox::Discard, false, true, SmallFilm(), 1},
        {"Guardar", QMessageBox::Save, false, true, SmallFilmAtTwelveSeconds(), 1},
        {"Guardar, and the save fails", QMessageBox::Save, true, false, SmallFilm(), 2},
    };
    for (const auto& c : cases) {
        Open();
        Load();
        Calibrate();
        // A slash cannot be part of a file name, so the save that the answer asks for fails, and
        // the window must then stay open with the work in it.
        if (c.badName) {
            Box("txtName1")->setText(QStringLiteral("a/b"));
        }
        // Set before the close, which asks and acts on the reply within the same call.
        answer = c.answer;
        EXPECT_EQ(Close(), c.closed) << c.name;
        ASSERT_EQ(messages.size(), c.messages) << c.name;
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning) << c.name;
        EXPECT_EQ(messages[0].text, kQuestion) << c.name;
        EXPECT_EQ(messages[0].buttons, kQuestionButtons) << c.name;
        if (c.messages == 2) {
            EXPECT_TRUE(messages[1].text.startsWith(
                "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"))
                << c.name;
        }
        // Only a save that succeeded puts the new times in the file; the other answers leave the
        // first bytes.
        EXPECT_EQ(ReadFile(film), c.written) << c.name;
        // Still open, the work is still there, and the next close asks again.
        if (!c.closed) {
            EXPECT_EQ(Lines()[1], "00:00:12,000 --> 00:00:14,500") << c.name;
            answer = QMessageBox::Discard;
            EXPECT_TRUE(Close()) << c.name;
            // One more question and nothing else: two messages in all after Cancel, three after
            // the failed save.
            EXPECT_EQ(messages.size(), c.messages + 1) << c.name;
        }
    }
}

TEST_F(CloseTest, NothingIsAskedOnceTheWorkIsSavedOrWhenNothingChanged) {
    const struct {
        const char* name;
        bool calibrate;
        bool save;
        bool reload; // the file dropped again after the calibration
    } cases[] = {
        {"loaded only", false, false, false},
        {"calibrated and saved", true, true, false},
        {"calibrated, then loaded again", true, false, true},
    };
    for (const auto& c : cases) {
        Open();
        Load();
        if (c.calibrate) {
            Calibrate();
        }
        if (c.save) {
            QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
            EXPECT_EQ(ReadFile(film), SmallFilmAtTwelveSeconds()) << c.name;
        }
        // The file still has its old times, so dropping it again replaces the calibrated document
        // with one that equals the file. The drop itself does not ask either, as the empty
        // messages below show.
        if (c.reload) {
            DropFiles({film});
        }
        EXPECT_TRUE(Close()) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST_F(CloseTest, NothingIsAskedBeforeAnyLoad) {
    // A calibration that fails changes nothing either.
    QTest::mouseClick(Control("lblBoton0"), Qt::LeftButton);
    // Takes away the failed calibration's own message, so that anything recorded after this comes
    // from the close.
    messages.clear();
    EXPECT_TRUE(Close());
    EXPECT_TRUE(messages.empty());
}

TEST_F(CloseTest, CtrlSSavesAsGuardarDoes) {
    // The key goes to whatever holds the focus, not to the window itself, so the shortcut has to
    // work from inside a control. With no document yet, it must report a failure and write
    // nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No se puede guardar, verifique el nombre o tipo de archivo.\n\n"
                                "No hay ningún archivo abierto: no se ha guardado nada.");
    messages.clear();

    Load();
    Calibrate();
    // From wherever the focus is: the list, a time box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(film), SmallFilmAtTwelveSeconds());
    // A new name in the bar makes the save write Copia.srt in the same folder. The document then
    // counts as saved, and the close below asks nothing.
    Box("txtName0")->setText(QStringLiteral("Copia"));
    Control("List1")->setFocus();
    QTest::keyClick(Control("List1"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("Copia.srt"))), SmallFilmAtTwelveSeconds());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Close());
    EXPECT_TRUE(messages.empty());
}

TEST_F(CloseTest, AFailedCalibrationSaysWhyBelowItsMessage) {
    // Sixty characters but 120 bytes in UTF-8, so the case below, whose line has 67 characters,
    // shows that the quoted part is cut by characters and not by bytes.
    const QString sixty = QString(60, u'ñ');
    const struct {
        const char* name;
        QByteArray file;
        // With nothing typed, the boxes keep what the load put in them and the fault lies in the
        // file alone.
        const char* seconds; // typed into the seconds box, or nothing
        QString cause;
    } cases[] = {
        {"a box that is no number", SmallFilm(), "1a", "Segundos: «1a» no es un número."},
        {"a file that begins with a blank line",
         "\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nHola\r\n", nullptr,
         "La segunda línea no es una línea de tiempos: «1»."},
        {"a long second line, its first 60 characters",
         "1\r\n" + (sixty + QStringLiteral("ñññ fin")).toUtf8() + "\r\n", nullptr,
         "La segunda línea no es una línea de tiempos: «" + sixty + "»."},
        {"one line", "1\r\n", nullptr,
         "El archivo no tiene segunda línea, la que da el tiempo del primer subtítulo."},
        {"a later timing line with a letter in it",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHola\r\n\r\n2\r\n"
         "00:00:03,000 --> 00:00:0x,000\r\nAdiós\r\n",
         nullptr,
         "La línea 6 no es una línea de tiempos completa: «00:00:03,000 --> 00:00:0x,000»."},
    };
    for (const auto& c : cases) {
        Open();
        film = WriteFile(QStringLiteral("Film.srt"), c.file);
        DropFiles({film});
        const QStringList before = Lines();
        if (c.seconds) {
            Box("txtTiempo2")->selectAll();
            QTest::keyClicks(Box("txtTiempo2"), QString::fromUtf8(c.seconds));
        }
        QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning) << c.name;
        EXPECT_EQ(messages[0].text, "El contenido del archivo no es compatible.\n\n" + c.cause)
            << c.name;
        EXPECT_EQ(Lines(), before) << c.name;
        // Nothing changed, so nothing to ask.
        EXPECT_TRUE(Close()) << c.name;
    }
}

} // namespace
