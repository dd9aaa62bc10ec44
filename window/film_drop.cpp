// SPDX-License-Identifier: GPL-3.0-or-later
// A film dropped with its subtitles: its sound read on a worker thread, and the document
// re-timed by the map it gave.
#include <cmath>
#include <thread>

#include <QAccessible>
#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>

#include "texts/calibration_failure.h"
#include "texts/sync_messages.h"
#include "texts/window_messages.h"
#include "timing/calibration.h"
#include "timing/spoken_cues.h"
#include "window/main_window.h"
#include "window/sync_picture.h"

namespace window {

void frmVarnoli::syncToFilm(const QString& film, bool several) {
    const auto cues = timing::SpokenCueTimes(m_document->document());
    // A plain dialog: it lasts seconds, and a minimised one would hide why the window waits.
    QProgressDialog progress(texts::SyncProgress(film), texts::SyncCancel(), 0, 1000, this,
                             Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint);
    progress.setObjectName(QStringLiteral("dlgSync"));
    progress.setWindowTitle(QStringLiteral("Varnoli"));
    progress.setAccessibleName(texts::SyncProgressName());
    auto* bar = new QProgressBar(&progress);
    bar->setObjectName(QStringLiteral("barSync"));
    bar->setAccessibleName(texts::SyncBarName());
    progress.setBar(bar);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    // The worker writes outcome and then asks the loop to quit; it is read after the join.
    std::optional<jobs::SyncOutcome> outcome;
    QEventLoop loop;
    m_syncing = true;
    std::jthread worker([&, film, cues](std::stop_token stop) {
        outcome = m_syncJob(film, cues, stop, [&progress](double fraction) {
            const int value = static_cast<int>(std::lround(fraction * 1000));
            QMetaObject::invokeMethod(
                &progress, [&progress, value] { progress.setValue(value); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Escape reaches the dialog's own shortcut only once the dialog is the active window;
    // before that QDialog takes it as a reject, which hides the dialog without "canceled".
    // Either way the user has given up on the job.
    connect(&progress, &QProgressDialog::canceled, &loop, [&worker] { worker.request_stop(); });
    connect(&progress, &QDialog::rejected, &loop, [&worker] { worker.request_stop(); });
    loop.exec();
    worker.join();
    m_syncing = false;
    progress.hide();
    // Back to the window, where the result goes.
    activateWindow();

    // A cancel changes nothing and needs no word, whatever the job gave once it was asked.
    if (worker.get_stop_token().stop_requested()) {
        return;
    }
    if (const auto* failure = std::get_if<jobs::SyncFailure>(&*outcome)) {
        if (!jobs::IsCancelled(*failure)) {
            showMessage(QMessageBox::Warning, texts::SyncFailureText(film, *failure));
        }
        return;
    }
    const auto& found = std::get<jobs::SyncFound>(*outcome);
    const auto& alignment = found.alignment;
    // The first cue goes where the map puts it; a second line that holds no time makes the
    // pass fail and say so, as "Calibrar" would.
    std::array<std::string, 4> boxes;
    if (const auto start = timing::FirstCueStart(m_document->document())) {
        boxes = timing::BoxesAt(alignment.map(*start));
    } else {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i] = txtTiempo[i]->text().toStdString();
        }
    }
    auto result = calibrationPass(boxes, alignment.map);
    if (!result) {
        return;
    }
    if (!result->document) {
        showMessage(QMessageBox::Warning, Mensajes[1],
                    texts::CalibrationFailureCause(*result->failure));
        return;
    }
    applyStep(std::move(*result->document));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        txtTiempo[i]->setText(QString::fromStdString(result->boxes[i]));
    }
    txtTiempo[2]->setFocus();
    txtTiempo[2]->end(false);
    m_film = files::LoadedFile{film, files::StampOf(film).value_or(files::FileStamp{})};
    m_found = alignment;
    m_foundFor = cues;
    mnuView->setEnabled(true);
    announceSync(film, found, several);
}

void frmVarnoli::announceSync(const QString& film, const jobs::SyncFound& found, bool several) {
    const QString said = texts::SyncResult(film, found, several ? FilePath->path : QString());
    List1->setAccessibleDescription(said);
    QAccessibleEvent alert(List1, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // "Open" is shown as "Ver".
    if (showMessage(QMessageBox::Information, said, QMessageBox::Ok | QMessageBox::Open) ==
        QMessageBox::Open) {
        viewSync();
    }
}

void frmVarnoli::viewSync() {
    if (!m_found || !m_film) {
        return;
    }
    // One picture at a time, of the last sync.
    delete findChild<SyncDialog*>(QStringLiteral("dlgSyncPicture"));
    auto* dialog =
        new SyncDialog(texts::SyncPictureTitle(m_film->path, *m_found), *m_found, m_foundFor, this);
    dialog->show();
}

} // namespace window
