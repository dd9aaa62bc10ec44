// SPDX-License-Identifier: GPL-3.0-or-later
// frmVarnoli: the one window, its controls, its variables and its event handlers.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "files/saving.h"
#include "jobs/sync_job.h"
#include "sync/alignment.h"
#include "timing/calibration.h"
#include "timing/timing_map.h"
#include "window/document_model.h"
#include "window/document_view.h"
#include "window/shape.h"

namespace window {

class frmVarnoli : public QWidget {
    Q_OBJECT

public:
    // Shows a message box with the given buttons; gives the one pressed.
    using MessageSink = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString&,
                                                                  QMessageBox::StandardButtons)>;
    using PopupSink = std::function<void(QMenu*, const QPoint&)>;
    // Gets the folder to start in and the name filters; gives the chosen file, or an empty
    // text when none was chosen.
    using OpenDialogSink = std::function<QString(const QString&, const QString&)>;

    // languageFile is the language file to apply at start-up, or empty for none.
    explicit frmVarnoli(const QString& languageFile, QWidget* parent = nullptr);

    // Where message boxes, the popup menu and the file dialog of Ctrl+O go; tests record them
    // instead of showing them.
    void setMessageSink(MessageSink sink) { m_showMessage = std::move(sink); }
    void setPopupSink(PopupSink sink) { m_showPopup = std::move(sink); }
    void setOpenDialogSink(OpenDialogSink sink) { m_openDialog = std::move(sink); }
    // What finds where the cues belong once a film is dropped; tests put in a job of their own.
    using SyncJob =
        std::function<jobs::SyncOutcome(const QString&, const std::vector<timing::CueTime>&,
                                        std::stop_token, const std::function<void(double)>&)>;
    void setSyncJob(SyncJob job) { m_syncJob = std::move(job); }

    // Reads the files exactly as a drop of them does, once control is back in the event loop.
    void openFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks before a calibration that was not saved is lost.
    void closeEvent(QCloseEvent* event) override;
    // Files dropped anywhere on the window are taken as on the drop zone.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The controls, by their names.
    QFrame* frmeHere;
    Shape* shpeHere;
    std::array<QLabel*, 2> lblArchivo;
    QTimer* tmrOpen;
    QFrame* frmeSave;
    std::array<QLineEdit*, 2> txtName;
    std::array<QLineEdit*, 4> txtTiempo;
    std::array<QLabel*, 5> lblSombra;
    DocumentView* List1;
    std::array<Shape*, 2> shpBoton;
    std::array<QLabel*, 2> lblBoton;
    QMenu* mnuPop;
    QAction* mnuAdd;
    QAction* mnuUndo;
    QAction* mnuRedo;
    QAction* mnuView;

    // The window's variables.
    // The file the document was read from (its full path), once one was; a save over it
    // checks that no other program changed it since.
    std::optional<files::LoadedFile> FilePath;
    std::array<QString, 3> Mensajes;
    bool AddMarks = false; // as mnuAdd's check mark, which sets it
    // The documents that each calibration or sync replaced, back to the one loaded, and those
    // that undoing replaced. Documents share their text, so a step costs its line table.
    std::vector<document::Document> m_undo;
    std::vector<document::Document> m_redo;
    // How many steps from the loaded document the last save (or the load) stands; nothing once
    // that document cannot be reached again.
    std::optional<std::size_t> m_savedAt = 0;
    // The film the document was last synced to, and what its sound gave.
    std::optional<files::LoadedFile> m_film;
    std::optional<syncing::Alignment> m_found;
    std::vector<timing::CueTime> m_foundFor; // the cues it placed, as they were
    // A film dropped with no subtitles loaded, which the next subtitles are synced to.
    QString m_waitingFilm;
    bool m_syncing = false;

    void createWindow();
    void createDropZone();
    void createNameBar();
    void createTimeBar();
    void createList();
    void createButtons();
    void createMenu();
    void createShortcuts();
    void arrangeControls();
    void eGlobal();
    void eExtraer();
    // True when the file was written.
    bool eSave();
    void eCalibrar();
    // The calibration pass, or nothing when memory ran out, which has then been said.
    std::optional<timing::CalibrationResult>
    calibrationPass(const std::array<std::string, 4>& boxes, const timing::TimingMap& map);
    // Shows the document a calibration or sync made, one step further from the loaded one.
    void applyStep(document::Document next);
    void undoStep();
    void redoStep();
    // The boxes and the menu after a step, undone or redone.
    void showStep();
    bool unsaved() const { return m_savedAt != m_undo.size(); }

    // Drop zone
    bool dropZoneEvent(QWidget* target, QEvent* event);
    void dropFiles(const QStringList& paths);
    // False when one of them could not be read, which has then been said.
    bool loadSubtitles(const QStringList& paths);
    // Reads the film's sound on a worker thread, with a progress dialog, and re-times the
    // document by the map found; several names the subtitles when more than one was dropped.
    void syncToFilm(const QString& film, bool several);
    // Says what a sync did, to the eye and to screen readers.
    void announceSync(const QString& film, const jobs::SyncFound& found, bool several);
    // Opens the picture of the last sync.
    void viewSync();
    // The boxes hold the first cue's start fields, as read from the document's second line.
    void showFirstCueFields();
    // Whether the drag or drop holds files that the window takes.
    static bool takesDrop(QDropEvent* event);
    // The window changes of a drop that read a file: the list, the boxes, the collapse, the
    // prefill and the focus.
    void showLoaded();
    void tmrOpen_Timer();

    // Keyboard, label-buttons and the option menu
    bool txtTiempoEvent(int index, QEvent* event);
    bool txtNameEvent(QEvent* event);
    bool lblBotonEvent(int index, QEvent* event);
    void lblBoton_Click(int index);
    void mnuAdd_Toggled(bool checked);
    void openFromDialog();

    void showMessage(QMessageBox::Icon icon, const QString& text) const;
    QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons) const;
    // A message with its cause below it, as a second paragraph.
    void showMessage(QMessageBox::Icon icon, const QString& text, const QString& cause) const;

    QString m_languageFile;
    DocumentModel* m_document;
    MessageSink m_showMessage;
    SyncJob m_syncJob = jobs::SyncTo;
    PopupSink m_showPopup;
    OpenDialogSink m_openDialog;
};

} // namespace window
