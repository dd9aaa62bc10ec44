// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <QDir>
#include <QLabel>
#include <QTest>

#include "window_fixture.h"

#include "files/file_name.h"

namespace {

// Drops files on the window and checks what becomes of them: the document in the list, the time
// boxes filled from its second line, the name bar, the focus, and the message when a file cannot
// be opened. A drop also starts the timer that shrinks the large drop zone into the corner, and
// the tests drive that timer by hand with Tick and TickToEnd, so sizes can be checked after each
// step. Later tests drop again on the same window, during or after the shrinking, and save to see
// which file the document belongs to.
TEST_F(WindowTest, ADroppedFileBecomesTheDocument) {
    const QString film = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
    DropFiles({film});

    EXPECT_EQ(Lines(), (QStringList{"1", "00:00:10,500 --> 00:00:13,000", "  Hola!", "", "2",
                                    "00:01:00,000 --> 00:01:02,250", "- ¿Qué pasa?", ""}));
    EXPECT_TRUE(messages.empty());
    // Cut from the start time in the second line, 00:00:10,500, with the zeros kept.
    const QString prefill[] = {"00", "00", "10", "500"};
    const char* const times[] = {"txtTiempo0", "txtTiempo1", "txtTiempo2", "txtTiempo3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Box(times[i])->text(), prefill[i]);
        EXPECT_TRUE(Box(times[i])->isEnabled());
    }
    for (const char* separator : {"lblSombra0", "lblSombra1", "lblSombra2"}) {
        EXPECT_TRUE(Control(separator)->isEnabled());
    }
    EXPECT_EQ(Box("txtName0")->text(), "Film");
    EXPECT_EQ(Box("txtName1")->text(), "srt");
    EXPECT_EQ(Box("txtName0")->cursorPosition(), 4);
    EXPECT_EQ(FocusName(), "txtTiempo2");
    // The cursor stands after the 10 with nothing selected, so typing adds to the number unless it
    // is first selected or deleted.
    EXPECT_EQ(Box("txtTiempo2")->cursorPosition(), 2);
    EXPECT_FALSE(Box("txtTiempo2")->hasSelectedText());
    EXPECT_FALSE(Control("lblArchivo1")->isVisible());
    EXPECT_EQ(Control("List1")->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(Control<QTimer>("tmrOpen")->isActive());
}

TEST_F(WindowTest, TheZoneCollapsesTickByTickIntoTheCorner) {
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    QWidget* zone = Control("frmeHere");
    QWidget* outline = Control("shpeHere");
    QWidget* plus = Control("lblArchivo0");
    // The zone loses 8 pixels a tick, from 401 to 401 - 8 * 37 = 105. The "+" is 105 wide and
    // starts at (401 - 105) / 2 = 148, so moving it 4 a tick, half of what the zone loses, keeps
    // it centred until it reaches 0.
    for (int step = 1; step <= 37; ++step) {
        ASSERT_TRUE(Tick());
        ASSERT_EQ(zone->size(), QSize(401 - 8 * step, 401 - 8 * step)) << step;
        ASSERT_EQ(outline->size(), zone->size()) << step;
        ASSERT_EQ(plus->pos(), QPoint(148 - 4 * step, 148 - 4 * step)) << step;
    }
    EXPECT_TRUE(outline->isVisible());
    ASSERT_TRUE(Tick()); // finds the zone as wide as the "+" and ends
    EXPECT_FALSE(Control<QTimer>("tmrOpen")->isActive());
    EXPECT_FALSE(outline->isVisible());
    EXPECT_EQ(zone->geometry(), QRect(8, 8, 105, 105)); // 120, 120, 1575 x 1575 twips
    EXPECT_EQ(plus->geometry(), QRect(0, 0, 105, 105));

    // Uncovered now: the time bar, the buttons, the list and the name bar.
    EXPECT_EQ(window->childAt(130, 30)->objectName(), "txtTiempo0");
    EXPECT_EQ(window->childAt(200, 90)->objectName(), "lblBoton0");
    EXPECT_EQ(window->childAt(200, 380)->objectName(), "lblBoton1");
    EXPECT_EQ(window->childAt(50, 320)->objectName(), "txtName0");
    EXPECT_EQ(window->childAt(180, 35)->objectName(), "lblSombra0");

    // A later drop on the small zone ticks once, and nothing moves.
    ASSERT_TRUE(DropAt({50, 50}, {WriteFile(QStringLiteral("Other.srt"), SmallFilm())}));
    // That tick finds the zone already at its final size and stops the timer.
    EXPECT_EQ(TickToEnd(), 1);
    EXPECT_EQ(zone->geometry(), QRect(8, 8, 105, 105));
    EXPECT_EQ(Box("txtName0")->text(), "Other");
}

TEST_F(WindowTest, ADropDuringTheCollapseLetsItFinish) {
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    for (int i = 0; i < 10; ++i) {
        Tick();
    }
    ASSERT_TRUE(DropAt({50, 50}, {WriteFile(QStringLiteral("Other.srt"), SmallFilm())}));
    // A whole collapse takes 38 ticks, 37 that shrink and one that ends it. Ten are done, so 28
    // remain; a drop that started it over would need 38 again.
    EXPECT_EQ(TickToEnd(), 28);
    EXPECT_EQ(Control("frmeHere")->size(), QSize(105, 105));
    EXPECT_EQ(Control("lblArchivo0")->pos(), QPoint(0, 0));
}

TEST_F(WindowTest, AClickOnTheZoneShowsTheHintBeforeDuringAndAfterTheCollapse) {
    const auto clickEverywhere = [this] {
        for (const char* name : {"frmeHere", "lblArchivo0", "lblArchivo1"}) {
            // The caption lblArchivo1 is hidden by the first drop, so a round gives three messages
            // before it and two after: 3 + 2 + 2 = 7.
            if (Control(name)->isVisible()) {
                QTest::mouseClick(Control(name), Qt::LeftButton, {}, QPoint(3, 3));
            }
        }
    };
    clickEverywhere();
    ASSERT_EQ(messages.size(), 3u);
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    Tick();
    clickEverywhere();
    TickToEnd();
    clickEverywhere();
    ASSERT_EQ(messages.size(), 7u);
    for (const auto& message : messages) {
        EXPECT_EQ(message.icon, QMessageBox::Information);
        EXPECT_EQ(message.text, "Seleccione un archivo de subtítulos y arrástrelo aquí.");
    }
    // The hint changes nothing in the loaded document's boxes.
    EXPECT_EQ(Box("txtTiempo2")->text(), "10");
}

TEST_F(WindowTest, OfSeveralDroppedFilesTheLastStays) {
    // Only the start time is needed to fill the boxes, so an end time of "x" does not stop a load.
    const QString first = WriteFile(QStringLiteral("One.srt"), "1\r\n00:00:01,000 --> x\r\n");
    const QString second = WriteFile(QStringLiteral("Two.sub"), "2\r\n00:00:02,000 --> x\r\n");
    const QString third = WriteFile(QStringLiteral("Three.txt"), "3\r\n00:00:03,000 --> x\r\n");
    DropFiles({first, second, third});
    // The line break that ends the file does not add an empty last line.
    EXPECT_EQ(Lines(), (QStringList{"3", "00:00:03,000 --> x"}));
    EXPECT_EQ(Box("txtName0")->text(), "Three");
    EXPECT_EQ(Box("txtName1")->text(), "txt");
    EXPECT_EQ(Box("txtTiempo2")->text(), "03");
}

TEST_F(WindowTest, AFileThatCannotBeOpenedEndsTheDropAsIfTheFilesBeforeItWereAll) {
    const QString first = WriteFile(QStringLiteral("One.srt"), "1\r\n00:00:01,000 --> x\r\n");
    // The good file comes first, so that there is a document to keep when the second one fails.
    DropFiles({first, dir.filePath(QStringLiteral("missing.srt"))});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].text, "«missing.srt»: El archivo no existe.");
    // The first file was read, and the window shows it as after a drop of that file alone.
    EXPECT_EQ(Lines(), (QStringList{"1", "00:00:01,000 --> x"}));
    EXPECT_TRUE(Box("txtTiempo2")->isEnabled());
    EXPECT_EQ(Box("txtTiempo2")->text(), "01");
    EXPECT_EQ(Box("txtName0")->text(), "One");
    EXPECT_EQ(FocusName(), "txtTiempo2");
    EXPECT_FALSE(Control("lblArchivo1")->isVisible());
    EXPECT_TRUE(Control<QTimer>("tmrOpen")->isActive());
    // So a save goes to the first file, not beside it.
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    EXPECT_EQ(messages.size(), 1u);
    // Saving without a calibration writes back the same bytes.
    EXPECT_EQ(ReadFile(first), "1\r\n00:00:01,000 --> x\r\n");
    // The name bar and the folder have to belong to the file that was read. Had the failed one
    // left its name there, a second file would appear.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("One.srt")});

    messages.clear();
    DropFiles({dir.path()});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u'«' + QDir(dir.path()).dirName() +
                                    QStringLiteral("»: Es una carpeta, no un archivo."));
    // A folder is refused with its own message, and the document from the earlier drop stays.
    EXPECT_EQ(Lines(), (QStringList{"1", "00:00:01,000 --> x"}));
}

TEST_F(WindowTest, AFailedFirstDropLeavesTheWindowAsItWas) {
    DropFiles({dir.filePath(QStringLiteral("missing.srt"))});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(Box("txtTiempo2")->isEnabled());
    // The text that the name bar has at start-up, before any file.
    EXPECT_EQ(Box("txtName0")->text(), "Subtítulos");
    EXPECT_TRUE(Control("lblArchivo1")->isVisible());
    EXPECT_FALSE(Control<QTimer>("tmrOpen")->isActive());
}

TEST_F(WindowTest, TheListShowsTheStartOfAVeryLongLineAndTheDocumentKeepsItWhole) {
    // 200,100 characters in 200,200 bytes, since each of the first hundred takes two bytes.
    const QByteArray longLine = QByteArray("\xC2\xA1").repeated(100) + QByteArray(200'000, 'x');
    const QString film = WriteFile(QStringLiteral("Long.srt"),
                                   "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + longLine + "\r\n");
    DropFiles({film});
    TickToEnd();
    const QString shown = Lines()[2];
    // The first 400 characters and an ellipsis. The hundred two-byte ones count as one each, which
    // leaves 300 of the x.
    EXPECT_EQ(shown.size(), 401);
    EXPECT_TRUE(shown.startsWith(QString(100, QChar(0xA1)) + "xxx"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("x\u2026")));
    // Paints the long row at once, not when the event loop next gets to it.
    Control<QAbstractItemView>("List1")->viewport()->repaint();
    QTest::mouseClick(Control("lblBoton1"), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    // Splitting at the line feed leaves the carriage return on the line. The saved line is
    // compared whole, so the shortening must touch only what the list shows.
    EXPECT_EQ(ReadFile(film).split('\n')[2], longLine + '\r');
}

TEST_F(WindowTest, EmptyAndOneLineFilesEmptyTheTimeBoxes) {
    // The last case has half a time, 00:01, which fills hours and minutes and leaves the other two
    // boxes empty. One window takes all three files, so each load also has to clear what the one
    // before it put in the boxes.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("1\r\n"), QByteArray("1\r\n00:01\r\n")}) {
        DropFiles({WriteFile(QStringLiteral("Film.srt"), bytes)});
        EXPECT_EQ(Box("txtTiempo0")->text(), bytes.contains("00:01") ? "00" : "");
        EXPECT_EQ(Box("txtTiempo1")->text(), bytes.contains("00:01") ? "01" : "");
        EXPECT_EQ(Box("txtTiempo2")->text(), "");
        EXPECT_EQ(Box("txtTiempo3")->text(), "");
    }
}

// The list, a time box, "Calibrar", the name bar, the window's black edge: all take files as
// the zone does, and nothing takes text.
TEST_F(WindowTest, OnlyFilesTakeADropAndTheyLandAnywhere) {
    EXPECT_FALSE(DropText({200, 200}));
    // A drop that carries no file at all is refused like text, without a message.
    EXPECT_FALSE(DropAt({200, 200}, {}));
    EXPECT_TRUE(messages.empty());
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    TickToEnd();
    for (const QPoint point :
         {QPoint(200, 200), QPoint(130, 30), QPoint(200, 90), QPoint(50, 320), QPoint(4, 4)}) {
        EXPECT_FALSE(DropText(point)) << point.x() << "," << point.y();
        // A name made from the point, such as At200x200, shows that this very drop was read and
        // not an earlier one.
        const QString name = QStringLiteral("At%1x%2").arg(point.x()).arg(point.y());
        EXPECT_TRUE(DropAt(point, {WriteFile(name + QStringLiteral(".srt"), "x\r\n")}))
            << point.x() << "," << point.y();
        EXPECT_EQ(Box("txtName0")->text(), name);
    }
    EXPECT_TRUE(messages.empty());
}

// A file manager sends the name's own bytes, percent-encoded, whatever they are.
TEST_F(WindowTest, AFileWhoseNameIsNoUtf8IsReadAndSavedUnderItsOwnBytes) {
    // The byte E9 followed by a dot is not valid UTF-8, so the name has no exact form as ordinary
    // text. The file is made with fopen, which takes the bytes as they are.
    const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xE9.srt";
    FILE* file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(SmallFilm().constData(), file);
    std::fclose(file);
    struct stat before {};
    ASSERT_EQ(stat(path.constData(), &before), 0);

    // The byte travels as %E9; the slashes are left out of the encoding so that the path keeps its
    // folders.
    ASSERT_TRUE(DropUrlsAt({50, 50}, {QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))}));
    EXPECT_TRUE(messages.empty());
    // Shown with a replacement character, while the box's own text has to keep enough to give the
    // byte back when saving.
    EXPECT_EQ(files::ShownName(Box("txtName0")->text()), QStringLiteral("caf\uFFFD"));
    QTest::keyClick(Box("txtName0"), Qt::Key_Return);
    EXPECT_TRUE(messages.empty());
    // Replaced by the save, under the same name: the only file in the folder.
    struct stat after {};
    ASSERT_EQ(stat(path.constData(), &after), 0);
    // A different inode means that the save put a new file in place of the old one and did not
    // write into it.
    EXPECT_NE(after.st_ino, before.st_ino);
    // Counts every entry, hidden ones too, so a leftover temporary file or a second file under an
    // altered name would be noticed.
    const std::filesystem::directory_iterator entries(QFile::encodeName(dir.path()).toStdString());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

} // namespace
