// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTimerEvent>
#include <QUrl>

// Drives a real window for the tests and records what it asks of the user instead of stopping for
// an answer. Opening goes through Watch, which hooks the sinks before showing the window, so
// messages, popups and file dialogs land in vectors that start empty for each window. Drops are
// sent as Qt events straight to a widget; they leave the window's timer running, and the test then
// steps it by hand until it stops. Lines and FocusName read back the result.
void WindowTest::Open(const QByteArray* languageFile) {
    const QString ini = dir.filePath(QStringLiteral("varnoli.ini"));
    // A test may open the window more than once in the same folder; without this, the language
    // file of an earlier Open would still apply.
    QFile::remove(ini);
    if (languageFile) {
        WriteFile(QStringLiteral("varnoli.ini"), *languageFile);
    }
    Watch(std::make_unique<window::frmVarnoli>(ini));
}

// Assigning the pointer destroys the previous window, so pointers a test took from it dangle
// afterwards. The records are emptied next, and the sinks are in place before show().
void WindowTest::Watch(std::unique_ptr<window::frmVarnoli> opened) {
    window = std::move(opened);
    messages.clear();
    popups.clear();
    dialogs.clear();
    window->setMessageSink(
        [this](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
            messages.push_back({icon, text, buttons});
            // With Ok as the sole button there is nothing to choose. Ok | Open returns whatever
            // the test put in answer, for instance Open.
            return buttons == QMessageBox::Ok ? QMessageBox::Ok : answer;
        });
    window->setPopupSink([this](QMenu*, const QPoint& at) { popups.push_back(at); });
    window->setOpenDialogSink([this](const QString& folder, const QString& filters) {
        dialogs.push_back({folder, filters});
        return chosenFile;
    });
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

QString WindowTest::WriteFile(const QString& name, const QByteArray& bytes) const {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray WindowTest::ReadFile(const QString& path) const {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

namespace {

// Owns data on every path: a drag or drop event does not delete its mime data.
bool Deliver(QWidget* window, QPoint point, QMimeData* data) {
    // The window itself where no control is.
    QWidget* target = window->childAt(point);
    // childAt also gives null for a point outside the window; that one stays without a target and
    // the drop is refused.
    if (!target && window->rect().contains(point)) {
        target = window;
    }
    while (target && !target->acceptDrops()) {
        target = target->parentWidget();
    }
    if (!target) {
        delete data;
        return false;
    }
    // Drop positions are relative to the receiving widget, while point is relative to the window.
    const QPoint at = target->mapFrom(window, point);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    bool accepted = enter.isAccepted();
    if (accepted) {
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        accepted = drop.isAccepted();
        // The files are read once the drop has returned; the timer is left to the test.
        QApplication::sendPostedEvents(window, QEvent::MetaCall);
    }
    delete data;
    return accepted;
}

} // namespace

bool WindowTest::DropAt(QPoint point, const QStringList& paths) const {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return DropUrlsAt(point, urls);
}

bool WindowTest::DropUrlsAt(QPoint point, const QList<QUrl>& urls) const {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return Deliver(window.get(), point, data);
}

bool WindowTest::DropText(QPoint point) const {
    auto* data = new QMimeData;
    data->setText(QStringLiteral("00:00:01,000 --> 00:00:02,000"));
    return Deliver(window.get(), point, data);
}

bool WindowTest::Tick() const {
    auto* timer = Control<QTimer>("tmrOpen");
    if (!timer->isActive()) {
        return false;
    }
    // Sending the timer its own id makes it emit timeout at once, with no wait for its interval.
    QTimerEvent tick(timer->timerId());
    QApplication::sendEvent(timer, &tick);
    return true;
}

int WindowTest::TickToEnd() const {
    int ticks = 0;
    // The cap ends the loop even if the timer never stops; a result of 1000 means it may still be
    // running.
    while (ticks < 1000 && Tick()) {
        ++ticks;
    }
    return ticks;
}

QStringList WindowTest::Lines() const {
    QStringList lines;
    const auto* model = Control<QAbstractItemView>("List1")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        lines.append(model->index(row, 0).data().toString());
    }
    return lines;
}

QString WindowTest::FocusName() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

QByteArray SmallFilm() {
    return "1\r\n"
           "00:00:10,500 --> 00:00:13,000\r\n"
           "  Hola!\r\n"
           "\r\n"
           "2\r\n"
           "00:01:00,000 --> 00:01:02,250\r\n"
           "- \xC2\xBFQu\xC3\xA9 pasa?\r\n"
           "\r\n";
}

// Every time is 1.5 s later than in SmallFilm: 00:01:02,250 becomes 00:01:03,750. The first cue
// also loses its two leading spaces; the second already had its mark.
QByteArray SmallFilmAtTwelveSeconds() {
    return "1\r\n"
           "00:00:12,000 --> 00:00:14,500\r\n"
           "\xC2\xA1Hola!\r\n"
           "\r\n"
           "2\r\n"
           "00:01:01,500 --> 00:01:03,750\r\n"
           "- \xC2\xBFQu\xC3\xA9 pasa?\r\n"
           "\r\n";
}
