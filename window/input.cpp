// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard, the two label-buttons, the option menu and the file dialog of Ctrl+O.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "files/loading.h"
#include "timing/timing_line.h"
#include "window/main_window.h"

namespace window {
namespace {

// Turns keyboard, mouse and menu input into the window's two actions, calibrating and saving, and
// into opening a file. Enter in the boxes and clicks on the labels both end in lblBoton_Click(),
// which picks the action by index. The event handlers return true for what they have dealt with
// and false for the rest.
bool IsEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Enter walks through boxes 0 to 3 and, in the last, starts the calibration. Losing focus may pad
// the text but still returns false.
bool frmVarnoli::txtTiempoEvent(int index, QEvent* event) {
    if (IsEnter(event)) {
        if (index < 3) {
            txtTiempo[index + 1]->setFocus();
            txtTiempo[index + 1]->end(false);
        } else {
            lblBoton_Click(0);
        }
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Only a move to another control of the window pads: not a switch to another window,
        // a message box or the popup menu.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const QString padded = QString::fromStdString(timing::PadNumber(
                txtTiempo[index]->text().toStdString(), index < 3 ? "00" : "000"));
            // Setting the text moves the cursor and clears the box's undo history, so it is left
            // alone when padding changes nothing.
            if (padded != txtTiempo[index]->text()) {
                txtTiempo[index]->setText(padded);
            }
        }
    }
    return false;
}

bool frmVarnoli::txtNameEvent(QEvent* event) {
    if (IsEnter(event)) {
        lblBoton_Click(1);
        return true;
    }
    return false;
}

bool frmVarnoli::lblBotonEvent(int index, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click; handled as a press, it fills
    // the shape again.
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            m_showPopup(mnuPop, mouse->globalPosition().toPoint());
        } else {
            shpBoton[index]->setFill(1);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Unfilled for any button and wherever the release falls; only a left release inside the
        // label counts as a click, so dragging off it cancels.
        shpBoton[index]->setFill(0);
        if (mouse->button() == Qt::LeftButton &&
            lblBoton[index]->rect().contains(mouse->position().toPoint())) {
            lblBoton_Click(index);
        }
        return true;
    }
    default:
        return false;
    }
}

void frmVarnoli::lblBoton_Click(int index) {
    if (index == 0) {
        eCalibrar();
    } else if (index == 1) {
        eSave();
    }
}

void frmVarnoli::mnuAdd_Toggled(bool checked) {
    AddMarks = checked;
}

void frmVarnoli::openFromDialog() {
    // The loaded file's folder, or the dialog's own choice before any load.
    const QString folder =
        FilePath ? files::DeriveSaveName(FilePath->path, txtName[1]->text()).folder : QString();
    const QString path =
        m_openDialog(folder, QStringLiteral("Archivos SubRip (*.srt);;Todos los archivos (*)"));
    // An empty path leaves everything as it is. A chosen one takes the same route as a drop, so a
    // film picked here is synced too, or waits for subtitles.
    if (!path.isEmpty()) {
        dropFiles({path});
    }
}

} // namespace window
