// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QTest>

#include "window_fixture.h"

namespace {

// Checks what a screen reader gets from the window, by asking Qt for a control's accessible
// interface and reading its name, role, value and state there, or pressing it. A dropped file
// fills the window, and what a press did is then read from the list, the saved file and the
// recorded messages. A control with no interface is reported by a non-fatal check, since a fatal
// one needs a function that returns void.
QAccessibleInterface* Accessible(QObject* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    EXPECT_NE(accessible, nullptr);
    return accessible;
}

TEST_F(WindowTest, ScreenReadersHearTheBoxesByName) {
    const struct {
        const char* control;
        const char* name;
    } names[] = {
        {"txtTiempo0", "Horas"},    {"txtTiempo1", "Minutos"},
        {"txtTiempo2", "Segundos"}, {"txtTiempo3", "Milisegundos"},
        {"List1", "Subtítulos"},    {"txtName0", "Nombre del archivo"},
        {"txtName1", "Extensión"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(Accessible(Control(n.control))->text(QAccessible::Name),
                  QString::fromUtf8(n.name))
            << n.control;
    }
}

TEST_F(WindowTest, ScreenReadersPressTheLabelButtons) {
    const QString film = WriteFile(QStringLiteral("Film.srt"), SmallFilm());
    DropFiles({film});
    // Only the seconds change. The milliseconds keep the 500 that the load put there, so
    // 00:00:10,500 becomes 00:00:12,500 and the end moves by the same two seconds, from 13,000 to
    // 15,000.
    Box("txtTiempo2")->setText(QStringLiteral("12"));

    const char* const buttons[] = {"lblBoton0", "lblBoton1"};
    const QString captions[] = {QStringLiteral("Calibrar"), QStringLiteral("Guardar")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* button = Accessible(Control(buttons[i]));
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), captions[i]);
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    // "Calibrar" calibrates, "Guardar" saves, as their clicks do.
    Accessible(Control("lblBoton0"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Lines()[1], "00:00:12,500 --> 00:00:15,000");
    // Calibrating changes the document in memory; the file keeps its old times until the save
    // below.
    EXPECT_FALSE(ReadFile(film).contains("00:00:12,500"));
    Accessible(Control("lblBoton1"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(ReadFile(film).startsWith("1\r\n00:00:12,500 --> 00:00:15,000\r\n\xC2\xA1Hola!"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, ScreenReadersReadTheListRowByRow) {
    // Taken before there is a document: the same interface has to count no rows now and eight
    // after the drop.
    QAccessibleInterface* list = Accessible(Control("List1"));
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 0);
    DropFiles({WriteFile(QStringLiteral("Film.srt"), SmallFilm())});
    TickToEnd();

    // Two cues of four lines each. A wrong count ends the test here, before rows are used to index
    // the lines.
    ASSERT_EQ(list->childCount(), 8);
    const QStringList lines = Lines();
    for (int row = 0; row < list->childCount(); ++row) {
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr) << row;
        EXPECT_EQ(item->role(), QAccessible::ListItem) << row;
        EXPECT_EQ(item->text(QAccessible::Name), lines[row]) << row;
        EXPECT_EQ(item->parent(), list) << row;
        EXPECT_EQ(list->indexOfChild(item), row) << row;
        // Where it is on screen leads back to it.
        EXPECT_EQ(list->childAt(item->rect().center().x(), item->rect().center().y()), item) << row;
    }
    // Rows run from 0 to 7, and one past the end gives null.
    EXPECT_EQ(list->child(8), nullptr);

    // A row read again after a calibration says what it holds now.
    QAccessibleInterface* timing = list->child(1);
    // The row's interface was taken before this change, so it has to look its text up when asked
    // and not keep a copy.
    Box("txtTiempo2")->setText(QStringLiteral("12"));
    QTest::keyClick(Box("txtTiempo3"), Qt::Key_Return);
    EXPECT_EQ(timing->text(QAccessible::Name), "00:00:12,500 --> 00:00:15,000");
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), "¡Hola!");
}

TEST_F(WindowTest, TheSquareIsNamedAndTheSeparatorsAreNotRead) {
    EXPECT_EQ(Accessible(Control("lblArchivo0"))->text(QAccessible::Name), "Soltar archivos aquí");
    // These labels are on screen, yet they report themselves invisible besides having no name or
    // value, so that a reader passes over them.
    for (const char* separator : {"lblSombra0", "lblSombra1", "lblSombra2"}) {
        QAccessibleInterface* label = Accessible(Control(separator));
        EXPECT_EQ(label->text(QAccessible::Name), "") << separator;
        EXPECT_EQ(label->text(QAccessible::Value), "") << separator;
        EXPECT_TRUE(label->state().invisible) << separator;
    }
}

} // namespace
