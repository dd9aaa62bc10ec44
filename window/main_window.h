// SPDX-License-Identifier: GPL-3.0-or-later
// frmVarnoli: the one window, its controls, its variables and its event handlers.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "files/saving.h"
#include "window/document_model.h"
#include "window/document_view.h"
#include "window/shape.h"

namespace window {

class frmVarnoli : public QWidget {
    Q_OBJECT

public:
    using MessageSink = std::function<void(QMessageBox::Icon, const QString&)>;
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

    // Reads the files exactly as a drop of them does, once control is back in the event loop.
    void openFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    // The window's variables.
    QString FilePath;
    std::array<QString, 3> Mensajes;
    bool AddMarks = false;
    // The file the document was read from, once one was; a save over it checks that no other
    // program changed it meanwhile.
    std::optional<files::LoadedFile> m_loaded;

    void createWindow();
    void createDropZone();
    void createNameBar();
    void createTimeBar();
    void createList();
    void createButtons();
    void createMenu();
    void createOpenShortcut();
    void arrangeControls();
    void eGlobal();
    void eExtraer();
    void eSave();
    void eCalibrar();

    // Drop zone
    bool dropZoneEvent(QWidget* target, QEvent* event);
    void dropFiles(const QStringList& paths);
    // The window changes of a drop that read a file: the list, the boxes, the collapse, the
    // prefill and the focus.
    void showLoaded();
    void tmrOpen_Timer();

    // Keyboard, label-buttons and the option menu
    bool txtTiempoEvent(int index, QEvent* event);
    bool txtNameEvent(QEvent* event);
    bool lblBotonEvent(int index, QEvent* event);
    void lblBoton_Click(int index);
    void mnuAdd_Click();
    void openFromDialog();

    void showMessage(QMessageBox::Icon icon, const QString& text) const;
    // A message with its cause below it, as a second paragraph.
    void showMessage(QMessageBox::Icon icon, const QString& text, const QString& cause) const;

    QString m_languageFile;
    DocumentModel* m_document;
    MessageSink m_showMessage;
    PopupSink m_showPopup;
    OpenDialogSink m_openDialog;
};

} // namespace window
