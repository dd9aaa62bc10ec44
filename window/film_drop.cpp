// SPDX-License-Identifier: GPL-3.0-or-later
// A film dropped with its subtitles: its sound read on a worker thread, and the time boxes set
// to where the first cue belongs.
#include <cmath>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>

#include "texts/sync_messages.h"
#include "timing/calibration.h"
#include "timing/spoken_cues.h"
#include "window/main_window.h"

namespace window {

void frmVarnoli::syncToFilm(const QString& film) {
    const auto cues = timing::SpokenCueTimes(m_document->document());
    QProgressDialog progress(texts::SyncProgress(film), texts::SyncCancel(), 0, 1000, this);
    progress.setObjectName(QStringLiteral("dlgSync"));
    progress.setWindowTitle(QStringLiteral("Varnoli"));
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
    connect(&progress, &QProgressDialog::canceled, &loop, [&worker] { worker.request_stop(); });
    loop.exec();
    worker.join();
    m_syncing = false;
    progress.hide();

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
    const auto& alignment = std::get<jobs::SyncFound>(*outcome).alignment;
    m_film = files::LoadedFile{film, files::StampOf(film).value_or(files::FileStamp{})};
    m_map = alignment.map;
    lblBoton[0]->setToolTip(texts::AlignmentSummary(alignment));
    if (const auto start = timing::FirstCueStart(m_document->document())) {
        showFirstCueAt(m_map(*start));
    }
    txtTiempo[2]->setFocus();
    txtTiempo[2]->end(false);
}

void frmVarnoli::showFirstCueAt(double ms) {
    const auto boxes = timing::BoxesAt(ms);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        txtTiempo[i]->setText(QString::fromStdString(boxes[i]));
    }
}

} // namespace window
