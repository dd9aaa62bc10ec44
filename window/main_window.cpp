// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScreen>

#include "files/loading.h"
#include "files/saving.h"
#include "texts/calibration_failure.h"
#include "texts/file_messages.h"
#include "texts/interface_texts.h"
#include "texts/sync_messages.h"
#include "texts/window_messages.h"
#include "timing/calibration.h"
#include "window/accessibility.h"
#include "window/busy_cursor.h"
#include "window/look.h"

namespace window {
namespace {

// Builds a fixed-size window around one loaded document, re-times it and saves it. The constructor
// makes the controls with built-in texts, then lays the language file's texts over them. A
// calibration runs from eCalibrar through calibrationPass to applyStep, which swaps the new
// document into m_document and keeps the replaced one in m_undo; undoStep and redoStep move
// documents between m_undo and m_redo. The size of m_undo is thus the distance from the loaded
// document, and comparing it with m_savedAt tells closeEvent whether work would be lost.
// eventFilter passes the controls' events to their handlers.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& geometry, double points,
                  const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(SegoeUi(points));
    label->setAlignment(Qt::AlignCenter);
    // Captions come from a file the user may edit: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* MakeFrame(QWidget* parent, const QString& name, const QRect& geometry,
                  const QColor& background) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(geometry);
    frame->setFrameShape(QFrame::NoFrame);
    SetBackground(frame, background);
    return frame;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, const QRect& geometry,
                   Qt::Alignment alignment, const QColor& background, const QString& text) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setFont(SegoeUi(24));
    box->setAlignment(alignment);
    box->setFrame(false);
    // A line edit takes text drops by default. With that off, Qt offers a drag over the box to the
    // nearest parent that accepts drops, so files dropped here still reach the window.
    box->setAcceptDrops(false);
    SetBackground(box, background);
    return box;
}

} // namespace

frmVarnoli::frmVarnoli(const QString& languageFile, QWidget* parent)
    : QWidget(parent), m_languageFile(languageFile), m_document(new DocumentModel(this)),
      m_showMessage([this](QMessageBox::Icon icon, const QString& text,
                           QMessageBox::StandardButtons buttons) {
          // The box lives on the stack: exec blocks until a button is pressed, and its result is
          // that standard button.
          QMessageBox box(icon, QStringLiteral("Varnoli"), text, buttons, this);
          box.setTextFormat(Qt::PlainText);
          // The one message that offers more: a sync's result, whose picture it opens.
          if (QAbstractButton* view = box.button(QMessageBox::Open)) {
              view->setText(texts::ViewButton());
              view->setIcon(QIcon());
              // Open and Ok both have the accept role, so Qt finds no escape button by itself, and
              // without this the Escape key would not close the message.
              box.setEscapeButton(QMessageBox::Ok);
          }
          return static_cast<QMessageBox::StandardButton>(box.exec());
      }),
      m_showPopup([](QMenu* menu, const QPoint& at) { menu->popup(at); }),
      m_openDialog([this](const QString& folder, const QString& filters) {
          return QFileDialog::getOpenFileName(this, texts::OpenDialogTitle(), folder, filters);
      }) {
    // The order matters. createTimeBar colours all five lblSombra labels, two of which
    // createNameBar makes, and arrangeControls uses the pointers that the other steps fill in.
    createWindow();
    createDropZone();
    createNameBar();
    createTimeBar();
    createList();
    createButtons();
    createMenu();
    createShortcuts();
    arrangeControls();

    // Start-up, before the window is first shown.
    frmeHere->resize(frmeHere->width(), Pixels(6015));
    frmeHere->resize(Pixels(6015), frmeHere->height());
    shpeHere->resize(shpeHere->width(), Pixels(6015));
    shpeHere->resize(Pixels(6015), shpeHere->height());
    // Set before eGlobal, which returns early when no language file can be read and would
    // otherwise leave the messages empty.
    Mensajes = texts::BuiltInTexts().mensajes;
    eGlobal();
    // A new action is unchecked, so this emits toggled and runs mnuAdd_Toggled, which keeps
    // AddMarks in step with the check mark.
    mnuAdd->setChecked(true);

    // Works from the fixed size that createWindow has set. Without a screen the window keeps its
    // default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void frmVarnoli::createWindow() {
    setObjectName(QStringLiteral("frmVarnoli"));
    setWindowTitle(QStringLiteral("Varnoli"));
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/varnoli-%1.png").arg(size), QSize(size, size));
    }
    setWindowIcon(icon);
    // CustomizeWindowHint drops the default title bar buttons, so only those listed appear;
    // maximising is left out, as the size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Pixels(6240), Pixels(6270));
    setAcceptDrops(true);
    // Every control takes its colours from here, never from the system.
    setPalette(FixedPalette());
    SetBackground(this, kBlack);
}

void frmVarnoli::createDropZone() {
    frmeHere = MakeFrame(this, QStringLiteral("frmeHere"), TwipsRect(120, 120, 1575, 1575), kWhite);
    tmrOpen = new QTimer(frmeHere);
    tmrOpen->setObjectName(QStringLiteral("tmrOpen"));
    // The timer is only set up here; tmrOpen_Timer does not run until something starts it.
    tmrOpen->setInterval(10);
    connect(tmrOpen, &QTimer::timeout, this, &frmVarnoli::tmrOpen_Timer);
    shpeHere = new Shape(kDarkGrey, Shape::DrawMode::Normal, frmeHere);
    shpeHere->setObjectName(QStringLiteral("shpeHere"));
    shpeHere->setGeometry(TwipsRect(0, 0, 1575, 1575));
    lblArchivo[1] =
        MakeLabel(frmeHere, QStringLiteral("lblArchivo1"), TwipsRect(240, 240, 5535, 615), 20.25,
                  texts::BuiltInTexts().dropPrompt);
    // Placed for the grown frame, not the first one: (6015 - 1575) / 2 = 2220 centres it both
    // ways.
    lblArchivo[0] = MakeLabel(frmeHere, QStringLiteral("lblArchivo0"),
                              TwipsRect(2220, 2220, 1575, 1575), 51.75, QStringLiteral("+"));
    SetBackground(lblArchivo[0], kWhite);
    // The caption is a bare plus sign, which would tell a screen reader user nothing.
    lblArchivo[0]->setAccessibleName(texts::DropZoneName());
    for (QWidget* target :
         std::initializer_list<QWidget*>{frmeHere, lblArchivo[0], lblArchivo[1]}) {
        // The labels lie over the frame, and Qt sends a drag to the innermost widget that accepts
        // it, so all three accept drops and share one handler, dropZoneEvent.
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    for (QLabel* label : lblArchivo) {
        SetTextColor(label, kDarkGrey);
    }
}

void frmVarnoli::createNameBar() {
    frmeSave = MakeFrame(this, QStringLiteral("frmeSave"), TwipsRect(120, 4560, 6015, 735), kGrey);
    txtName[1] = MakeBox(frmeSave, QStringLiteral("txtName1"), TwipsRect(5160, 0, 855, 735),
                         Qt::AlignCenter, kLightGrey, QStringLiteral("txt"));
    // Unlike the validators on the time boxes, a maximum length also cuts text set by code, so
    // this box cannot hold more than three characters.
    txtName[1]->setMaxLength(3);
    txtName[0] = MakeBox(frmeSave, QStringLiteral("txtName0"), TwipsRect(120, 0, 4935, 735),
                         Qt::AlignLeft | Qt::AlignVCenter, kWhite, QStringLiteral("Subtítulos"));
    txtName[0]->setAccessibleName(QStringLiteral("Nombre del archivo"));
    txtName[1]->setAccessibleName(QStringLiteral("Extensión"));
    // Two blank strips fill the gap to the left of each name box: 0 to 135 before the box at 120,
    // and 5040 to 5175 before the one at 5160. The boxes are raised above them and hide the
    // 15-twip overlap.
    lblSombra[4] = MakeLabel(frmeSave, QStringLiteral("lblSombra4"), TwipsRect(5040, 0, 135, 735),
                             24, QString());
    lblSombra[3] =
        MakeLabel(frmeSave, QStringLiteral("lblSombra3"), TwipsRect(0, 0, 135, 735), 24, QString());
    txtName[0]->installEventFilter(this);
    // This box has no handler of its own in eventFilter; it is watched for the undo and redo keys.
    txtName[1]->installEventFilter(this);
}

// The reference time: hours, minutes, seconds, milliseconds and their separators.
void frmVarnoli::createTimeBar() {
    const QRect timeBoxes[] = {TwipsRect(1800, 120, 855, 735), TwipsRect(2880, 120, 855, 735),
                               TwipsRect(3960, 120, 855, 735), TwipsRect(5040, 120, 1095, 735)};
    const QString names[] = {QStringLiteral("Horas"), QStringLiteral("Minutos"),
                             QStringLiteral("Segundos"), QStringLiteral("Milisegundos")};
    for (int i = 0; i < 4; ++i) {
        txtTiempo[i] = MakeBox(this, QStringLiteral("txtTiempo%1").arg(i), timeBoxes[i],
                               Qt::AlignCenter, kWhite, i == 3 ? "000" : "00");
        // A limit for typing only: the zero-padded texts written back may be longer ("-01").
        txtTiempo[i]->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(".{0,%1}").arg(i == 3 ? 3 : 2)), txtTiempo[i]));
        txtTiempo[i]->setAccessibleName(names[i]);
        // eCalibrar takes a disabled seconds box to mean that no file is loaded, so these must
        // stay disabled until one is.
        txtTiempo[i]->setEnabled(false);
        txtTiempo[i]->installEventFilter(this);
    }
    const QRect separators[] = {TwipsRect(2640, 120, 255, 735), TwipsRect(3720, 120, 255, 735),
                                TwipsRect(4800, 120, 255, 735)};
    const QString separatorTexts[] = {QStringLiteral(":"), QStringLiteral(":"),
                                      QStringLiteral(",")};
    for (int i = 0; i < 3; ++i) {
        lblSombra[i] = MakeLabel(this, QStringLiteral("lblSombra%1").arg(i), separators[i], 24,
                                 separatorTexts[i]);
    }
    for (QLabel* label : lblSombra) {
        SetBackground(label, kWhite);
        // Black shows only once the label is enabled, as SetTextColor leaves the disabled look
        // alone.
        SetTextColor(label, kBlack);
        label->setEnabled(false);
        HideFromScreenReaders(label);
    }
}

void frmVarnoli::createList() {
    List1 = new DocumentView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Subtítulos"));
    List1->setGeometry(TwipsRect(120, 1800, 6015, 2655));
    List1->setFont(SegoeUi(14.25));
    // The view keeps this one model for good; calibration, undo and redo swap the document inside
    // it.
    List1->setModel(m_document);
    PresentAsList(List1);
    SetBackground(List1, kLightGrey);
}

// The label-buttons, each under an outline drawn in invert mode.
void frmVarnoli::createButtons() {
    const auto builtIn = texts::BuiltInTexts();
    const QRect buttons[] = {TwipsRect(1800, 960, 4335, 735), TwipsRect(120, 5400, 6015, 735)};
    const QString captions[] = {builtIn.calibrateButton, builtIn.saveButton};
    for (int i = 0; i < 2; ++i) {
        lblBoton[i] =
            MakeLabel(this, QStringLiteral("lblBoton%1").arg(i), buttons[i], 24, captions[i]);
        SetTextColor(lblBoton[i], kWhite);
        lblBoton[i]->installEventFilter(this);
        // The index is captured by value because the handler runs long after the loop has ended.
        PresentAsButton(lblBoton[i], [this, i] { lblBoton_Click(i); });
        // The outline takes the label's exact rectangle and must stay above it, since invert mode
        // works on the pixels already drawn beneath.
        shpBoton[i] = new Shape(kBlack, Shape::DrawMode::Invert, this);
        shpBoton[i]->setObjectName(QStringLiteral("shpBoton%1").arg(i));
        shpBoton[i]->setGeometry(buttons[i]);
    }
}

// The option menu, shown only as a popup.
void frmVarnoli::createMenu() {
    mnuPop = new QMenu(QStringLiteral("Menú"), this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    mnuAdd = mnuPop->addAction(texts::BuiltInTexts().optionItem);
    mnuAdd->setObjectName(QStringLiteral("mnuAdd"));
    mnuAdd->setCheckable(true);
    // Checked at start-up, after the language file.
    connect(mnuAdd, &QAction::toggled, this, &frmVarnoli::mnuAdd_Toggled);

    mnuPop->addSeparator();
    mnuUndo = mnuPop->addAction(texts::UndoItem());
    mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(mnuUndo, &QAction::triggered, this, &frmVarnoli::undoStep);
    mnuRedo = mnuPop->addAction(texts::RedoItem());
    mnuRedo->setObjectName(QStringLiteral("mnuRedo"));
    mnuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(mnuRedo, &QAction::triggered, this, &frmVarnoli::redoStep);
    mnuView = mnuPop->addAction(texts::ViewSyncItem());
    mnuView->setObjectName(QStringLiteral("mnuView"));
    connect(mnuView, &QAction::triggered, this, &frmVarnoli::viewSync);
    for (QAction* action : {mnuUndo, mnuRedo, mnuView}) {
        action->setEnabled(false);
        // A shortcut in a closed popup menu does not fire. Adding the actions to the window too
        // makes their keys work whenever the window is active.
        addAction(action);
    }
}

// Ctrl+O loads a file, Ctrl+S saves as "Guardar" does.
void frmVarnoli::createShortcuts() {
    auto* open = new QAction(this);
    open->setObjectName(QStringLiteral("mnuOpen"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &frmVarnoli::openFromDialog);
    addAction(open);
    auto* save = new QAction(this);
    save->setObjectName(QStringLiteral("mnuSave"));
    save->setShortcut(QKeySequence::Save);
    // Goes through the button's click handler, so the key and the button cannot come to behave
    // differently.
    connect(save, &QAction::triggered, this, [this] { lblBoton_Click(1); });
    addAction(save);
}

void frmVarnoli::arrangeControls() {
    // Earlier in this list is drawn over later.
    QWidget* const stacking[] = {frmeHere,     frmeSave,    txtTiempo[3], txtTiempo[2],
                                 txtTiempo[1], List1,       txtTiempo[0], lblSombra[2],
                                 lblSombra[0], shpBoton[0], shpBoton[1],  lblBoton[1],
                                 lblBoton[0],  lblSombra[1]};
    // raise() puts a widget above its siblings, so walking the list backwards leaves its first
    // entry, frmeHere, on top. That is what lets the grown drop zone cover the rest, and puts each
    // shpBoton above its label.
    for (auto it = std::rbegin(stacking); it != std::rend(stacking); ++it) {
        (*it)->raise();
    }
    // Raising orders only widgets with the same parent, so the children of the two frames need a
    // pass of their own.
    QWidget* const inFrames[] = {shpeHere,   lblArchivo[1], lblArchivo[0], txtName[1],
                                 txtName[0], lblSombra[4],  lblSombra[3]};
    for (auto it = std::rbegin(inFrames); it != std::rend(inFrames); ++it) {
        (*it)->raise();
    }

    // Each call places its second widget right after its first, so the calls have to follow the
    // chain from start to end.
    QWidget::setTabOrder(txtTiempo[0], txtTiempo[1]);
    QWidget::setTabOrder(txtTiempo[1], txtTiempo[2]);
    QWidget::setTabOrder(txtTiempo[2], txtTiempo[3]);
    QWidget::setTabOrder(txtTiempo[3], List1);
    QWidget::setTabOrder(List1, txtName[0]);
    QWidget::setTabOrder(txtName[0], txtName[1]);
    List1->setFocus();
}

// Replaces the built-in texts, so it must run after the controls and the menu exist. When the file
// gives nothing, every text stays as it was.
void frmVarnoli::eGlobal() {
    const auto texts = texts::ReadLanguageFile(m_languageFile);
    if (!texts) {
        return;
    }
    lblArchivo[1]->setText(texts->dropPrompt);
    lblBoton[0]->setText(texts->calibrateButton);
    lblBoton[1]->setText(texts->saveButton);
    Mensajes = texts->mensajes;
    mnuAdd->setText(texts->optionItem);
}

void frmVarnoli::eCalibrar() {
    std::array<std::string, 4> boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = txtTiempo[i]->text().toStdString();
    }
    // A sync's map is in the document already: a typed time moves it all by one offset.
    const auto result = calibrationPass(boxes, {});
    // calibrationPass has already shown the message; the boxes keep what was typed.
    if (!result) {
        return;
    }
    // The boxes are rewritten even when the pass made no document, so they show the fields as the
    // pass gave them back.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        txtTiempo[i]->setText(QString::fromStdString(result->boxes[i]));
    }
    // Before the first load the seconds box is disabled and cannot take the focus.
    if (!txtTiempo[2]->isEnabled()) {
        showMessage(QMessageBox::Warning, Mensajes[1], texts::CalibrationWithoutFile());
        return;
    }
    txtTiempo[2]->setFocus();
    txtTiempo[2]->end(false);
    // The failure is read without a check, so a result with no document must carry one.
    if (!result->document) {
        showMessage(QMessageBox::Warning, Mensajes[1],
                    texts::CalibrationFailureCause(*result->failure));
        return;
    }
    applyStep(std::move(*result->document));
}

std::optional<timing::CalibrationResult>
frmVarnoli::calibrationPass(const std::array<std::string, 4>& boxes, const timing::TimingMap& map) {
    try {
        // This object is destroyed before the handler below runs, so the message box does not open
        // while it is alive.
        const BusyCursor busy;
        return timing::Calibrate(m_document->document(), boxes, AddMarks, map);
    } catch (const std::bad_alloc&) {
        showMessage(QMessageBox::Warning, Mensajes[1], texts::CalibrationOutOfMemory());
        return std::nullopt;
    }
}

void frmVarnoli::applyStep(document::Document next) {
    // The steps undone are given up, and with them a save that only they reached.
    if (m_savedAt && *m_savedAt > m_undo.size()) {
        m_savedAt.reset();
    }
    m_redo.clear();
    // exchangeDocument gives back the document it replaces, so nothing is lost between the two.
    m_undo.push_back(m_document->exchangeDocument(std::move(next)));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{txtTiempo[0], txtTiempo[1], txtTiempo[2], txtTiempo[3],
                                         lblSombra[0], lblSombra[1], lblSombra[2]}) {
        SetBackground(widget, kWhite);
    }
    mnuUndo->setEnabled(true);
    mnuRedo->setEnabled(false);
}

void frmVarnoli::undoStep() {
    if (m_undo.empty()) {
        return;
    }
    // The last entry is moved into the model and the document it replaces goes to m_redo. Only
    // then is the emptied entry popped; popping first would destroy the document to be shown.
    m_redo.push_back(m_document->exchangeDocument(std::move(m_undo.back())));
    m_undo.pop_back();
    showStep();
}

void frmVarnoli::redoStep() {
    if (m_redo.empty()) {
        return;
    }
    // Growing m_undo again also restores the saved state: after a save at 2 steps, an undo leaves
    // 1 and counts as unsaved, and this redo brings back 2, which matches m_savedAt.
    m_undo.push_back(m_document->exchangeDocument(std::move(m_redo.back())));
    m_redo.pop_back();
    showStep();
}

void frmVarnoli::showStep() {
    // The boxes still hold the time of the step just left, so they are filled again from the
    // document now shown.
    showFirstCueFields();
    txtTiempo[2]->setFocus();
    txtTiempo[2]->end(false);
    mnuUndo->setEnabled(!m_undo.empty());
    mnuRedo->setEnabled(!m_redo.empty());
}

bool frmVarnoli::eSave() {
    if (!FilePath) {
        showMessage(QMessageBox::Warning, Mensajes[2],
                    texts::FileMessage(files::Refusal(files::FileErrorKind::NoFileOpen,
                                                      files::FileAction::Write)));
        return false;
    }
    // Only the folder is taken from the derived name; the file name and extension come from the
    // boxes, where the user may have changed them.
    const QString folder = files::DeriveSaveName(FilePath->path, txtName[1]->text()).folder;
    const auto path = files::JoinSavePath(folder, txtName[0]->text(), txtName[1]->text());
    if (const auto* refused = std::get_if<files::FileError>(&path)) {
        showMessage(QMessageBox::Warning, Mensajes[2], texts::FileMessage(*refused));
        return false;
    }
    const QString& target = std::get<QString>(path);
    // A film is only read: no name typed in the boxes may put subtitles in its place.
    if (m_film && files::IsLoadedFile(target, *m_film)) {
        showMessage(QMessageBox::Warning, Mensajes[2], texts::TargetIsReference(false));
        return false;
    }
    std::variant<files::FileStamp, files::FileError> saved;
    {
        const BusyCursor busy;
        saved = files::WriteTextFile(m_document->document(), target, &*FilePath);
    }
    if (const auto* error = std::get_if<files::FileError>(&saved)) {
        showMessage(QMessageBox::Warning, Mensajes[2], texts::FileMessage(*error));
        return false;
    }
    // The stamp belongs to the loaded file, so it is renewed only when that file was the one
    // written. Otherwise the next save over it would take this program's own write for another
    // program's change.
    if (files::IsLoadedFile(target, *FilePath)) {
        FilePath->stamp = std::get<files::FileStamp>(saved);
    }
    // Marks the current distance from the loaded document as saved; an undo or a further step
    // makes the two differ again.
    m_savedAt = m_undo.size();
    return true;
}

void frmVarnoli::closeEvent(QCloseEvent* event) {
    // Both counts start at 0, so an untouched window closes without asking. FilePath is read
    // unchecked below, so no step may exist before a file is loaded.
    if (!unsaved()) {
        event->accept();
        return;
    }
    switch (showMessage(QMessageBox::Warning, texts::UnsavedOnClose(FilePath->path),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Discard:
        event->accept();
        break;
    case QMessageBox::Save:
        // A failed save has said why, and the window stays open with the work.
        event->setAccepted(eSave());
        break;
    // Cancel, which is also what Escape gives in this box, keeps the window open.
    default:
        event->ignore();
        break;
    }
}

// All three overloads end in m_showMessage, so a sink set there receives whatever they show.
void frmVarnoli::showMessage(QMessageBox::Icon icon, const QString& text) const {
    m_showMessage(icon, text, QMessageBox::Ok);
}

QMessageBox::StandardButton frmVarnoli::showMessage(QMessageBox::Icon icon, const QString& text,
                                                    QMessageBox::StandardButtons buttons) const {
    return m_showMessage(icon, text, buttons);
}

void frmVarnoli::showMessage(QMessageBox::Icon icon, const QString& text,
                             const QString& cause) const {
    m_showMessage(icon, text + QStringLiteral("\n\n") + cause, QMessageBox::Ok);
}

bool frmVarnoli::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Z in a box undoes the window's last step, not the box's last keystroke.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (pressed == mnuUndo->shortcut() || pressed == mnuRedo->shortcut()) {
            // Qt first asks the focused widget whether it wants the key for itself, and a line
            // edit claims its own undo keys. Stopping the question here leaves it unclaimed, so
            // the window's shortcut fires.
            return true;
        }
    }
    if (watched == frmeHere || watched == lblArchivo[0] || watched == lblArchivo[1]) {
        return dropZoneEvent(static_cast<QWidget*>(watched), event);
    }
    for (int i = 0; i < 4; ++i) {
        if (watched == txtTiempo[i]) {
            return txtTiempoEvent(i, event);
        }
    }
    if (watched == txtName[0]) {
        return txtNameEvent(event);
    }
    for (int i = 0; i < 2; ++i) {
        if (watched == lblBoton[i]) {
            return lblBotonEvent(i, event);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace window
