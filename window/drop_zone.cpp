// SPDX-License-Identifier: GPL-3.0-or-later
// The drop zone: files dropped on it, the hint on a click, and its collapse once a file is in.
#include <utility>
#include <variant>

#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "files/encoding.h"
#include "files/file_name.h"
#include "files/loading.h"
#include "files/media_name.h"
#include "texts/file_messages.h"
#include "texts/window_messages.h"
#include "timing/timing_line.h"
#include "window/busy_cursor.h"
#include "window/look.h"
#include "window/main_window.h"

namespace window {
namespace {

QStringList LocalFiles(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.append(files::PathOfUrl(url));
        }
    }
    return paths;
}

} // namespace

bool frmVarnoli::takesDrop(QDropEvent* event) {
    // Only files: dragged text and the like is not taken.
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

void frmVarnoli::dragEnterEvent(QDragEnterEvent* event) {
    takesDrop(event);
}

void frmVarnoli::dragMoveEvent(QDragMoveEvent* event) {
    takesDrop(event);
}

void frmVarnoli::dropEvent(QDropEvent* event) {
    if (takesDrop(event)) {
        openFiles(LocalFiles(event->mimeData()));
    }
}

bool frmVarnoli::dropZoneEvent(QWidget* target, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        takesDrop(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (takesDrop(drop)) {
            openFiles(LocalFiles(drop->mimeData()));
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            target->rect().contains(mouse->position().toPoint())) {
            showMessage(QMessageBox::Information, Mensajes[0]);
        }
        return true;
    }
    default:
        return false;
    }
}

void frmVarnoli::openFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    // Read once the caller has returned: a file manager waits for its drop to end, and would
    // wait out a long load or a message box as well.
    QMetaObject::invokeMethod(
        this, [this, paths] { dropFiles(paths); }, Qt::QueuedConnection);
}

void frmVarnoli::dropFiles(const QStringList& paths) {
    if (m_syncing) {
        // Once the film being read is done with.
        QTimer::singleShot(100, this, [this, paths] { dropFiles(paths); });
        return;
    }
    // Films and subtitles in any order: the subtitles are loaded first, then the last film
    // places them.
    QStringList subtitles;
    QString film;
    for (const QString& path : paths) {
        if (files::IsMediaName(path)) {
            film = path;
        } else {
            subtitles.append(path);
        }
    }
    if (!subtitles.isEmpty() && !loadSubtitles(subtitles)) {
        return;
    }
    if (film.isEmpty()) {
        // Subtitles that a film dropped alone was waiting for.
        if (subtitles.isEmpty() || m_waitingFilm.isEmpty()) {
            return;
        }
        film = std::exchange(m_waitingFilm, QString());
    }
    if (!FilePath) {
        m_waitingFilm = film;
        showMessage(QMessageBox::Information, texts::FilmWaiting(film));
        return;
    }
    m_waitingFilm.clear();
    syncToFilm(film, subtitles.size() > 1);
}

bool frmVarnoli::loadSubtitles(const QStringList& paths) {
    // Files are read in turn; when one fails, the window ends as if the files read before it
    // had been the whole drop, and then says why.
    std::optional<QString> failure;
    {
        const BusyCursor busy;
        bool read = false;
        for (const QString& path : paths) {
            auto result = files::ReadTextFile(path);
            if (auto* error = std::get_if<files::FileError>(&result)) {
                failure = texts::LoadFailure(path, *error);
                break;
            }
            auto& file = std::get<files::TextFile>(result);
            FilePath = files::LoadedFile{path, file.stamp};
            m_document->setDocument(std::move(file.document));
            read = true;
        }
        if (read) {
            showLoaded();
        }
    }
    if (failure) {
        showMessage(QMessageBox::Critical, *failure);
    }
    return !failure;
}

void frmVarnoli::showLoaded() {
    SetBackground(List1, kWhite);
    for (QLineEdit* box : txtTiempo) {
        box->setEnabled(true);
    }
    for (int i = 0; i < 3; ++i) {
        lblSombra[i]->setEnabled(true);
    }
    m_undo.clear();
    m_redo.clear();
    m_savedAt = 0;
    m_film.reset();
    m_found.reset();
    m_foundFor.clear();
    delete findChild<QDialog*>(QStringLiteral("dlgSyncPicture"));
    mnuUndo->setEnabled(false);
    mnuRedo->setEnabled(false);
    mnuView->setEnabled(false);
    List1->setAccessibleDescription(QString());
    lblArchivo[1]->hide();
    if (!tmrOpen->isActive()) {
        tmrOpen->start();
    }
    eExtraer();
    txtTiempo[2]->setFocus();
    txtTiempo[2]->end(false);
    activateWindow();
}

void frmVarnoli::eExtraer() {
    showFirstCueFields();
    const auto name = files::DeriveSaveName(FilePath->path, txtName[1]->text());
    txtName[0]->setText(name.baseName);
    txtName[1]->setText(name.extension);
    txtName[0]->end(false);
}

void frmVarnoli::showFirstCueFields() {
    const auto& lines = m_document->document();
    const auto fields = timing::StartFields(lines.size() >= 2 ? lines[1] : "");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        txtTiempo[i]->setText(files::FromUtf8(fields[i]));
    }
}

void frmVarnoli::tmrOpen_Timer() {
    // Sizes are read back from the controls, so the stop test sees what they really hold.
    if (Twips(frmeHere->width()) > Twips(lblArchivo[0]->width())) {
        constexpr int kStep = Pixels(120);
        constexpr int kHalfStep = Pixels(60);
        frmeHere->resize(frmeHere->width(), frmeHere->height() - kStep);
        frmeHere->resize(frmeHere->width() - kStep, frmeHere->height());
        shpeHere->resize(shpeHere->width(), frmeHere->height());
        shpeHere->resize(frmeHere->width(), shpeHere->height());
        lblArchivo[0]->move(lblArchivo[0]->x() - kHalfStep, lblArchivo[0]->y());
        lblArchivo[0]->move(lblArchivo[0]->x(), lblArchivo[0]->y() - kHalfStep);
    } else {
        shpeHere->hide();
        tmrOpen->stop();
    }
}

} // namespace window
