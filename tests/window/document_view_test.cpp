// SPDX-License-Identifier: GPL-3.0-or-later
// List1's own view against QListView: the same keys, clicks and wheel turns on both, over the
// same document, leave the same current row, selection and scroll position after every step.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "window/document_model.h"
#include "window/document_view.h"
#include "window/look.h"
#include "window/twips.h"

namespace {

struct Step {
    enum class Kind { Key, Click, Wheel, Focus, Replace };
    Kind kind;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // A click: this many row heights below the viewport's top.
    double rows = 0;
    // A wheel turn, in eighths of a degree (120 is one notch); positive is up or left.
    QPoint angle;
};

Step Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Step::Kind::Key, key, modifiers, 0, QPoint()};
}
Step Click(double rows, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Step::Kind::Click, Qt::Key_unknown, modifiers, rows, QPoint()};
}
Step Wheel(int down, int right = 0) {
    return {Step::Kind::Wheel, Qt::Key_unknown, Qt::NoModifier, 0, QPoint(-right, -down)};
}
// The keyboard focus comes to the view by Tab, as from the box before it.
Step TabIn() {
    return {Step::Kind::Focus, Qt::Key_unknown, Qt::NoModifier, 0, QPoint()};
}
// The document replaced by a new one of as many lines, as a calibration replaces it.
Step Replace() {
    return {Step::Kind::Replace, Qt::Key_unknown, Qt::NoModifier, 0, QPoint()};
}
std::vector<Step> Repeat(const Step& step, int times) {
    return std::vector<Step>(static_cast<std::size_t>(times), step);
}

struct Sequence {
    const char* name;
    int lines; // of the document; 6 rows fit whole in the view
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto& part : parts) {
        steps.insert(steps.end(), part.begin(), part.end());
    }
    return steps;
}

const Sequence kSequences[] = {
    {"ArrowsFromNoCurrentRow", 40, {Key(Qt::Key_Down), Key(Qt::Key_Down), Key(Qt::Key_Up)}},
    {"UpFromNoCurrentRow", 40, {Key(Qt::Key_Up), Key(Qt::Key_Up)}},
    {"EndFromNoCurrentRow", 40, {Key(Qt::Key_End), Key(Qt::Key_End)}},
    {"TabThenDownPastTheView", 40, Join({{TabIn()}, Repeat(Key(Qt::Key_Down), 9)})},
    {"DownPastTheEnd", 9, Join({{TabIn()}, Repeat(Key(Qt::Key_Down), 12)})},
    {"PageDownFromNoCurrentRow", 40, {Key(Qt::Key_PageDown), Key(Qt::Key_PageDown)}},
    {"PageDownToTheEnd", 40, Join({{TabIn()}, Repeat(Key(Qt::Key_PageDown), 9)})},
    {"PageUpToTheTop", 40, Join({{TabIn(), Key(Qt::Key_End)}, Repeat(Key(Qt::Key_PageUp), 9)})},
    {"PageDownThenUpFromTheMiddle",
     40,
     {Click(3.5), Key(Qt::Key_PageDown), Key(Qt::Key_PageDown), Key(Qt::Key_PageUp),
      Key(Qt::Key_Up), Key(Qt::Key_PageUp), Key(Qt::Key_PageUp)}},
    {"PageDownFromTheLastRowShown", 40, {Click(5.5), Key(Qt::Key_PageDown), Key(Qt::Key_Up)}},
    {"PagesInAShortDocument",
     4,
     {TabIn(), Key(Qt::Key_PageDown), Key(Qt::Key_PageDown), Key(Qt::Key_PageUp)}},
    {"EndAndHome",
     40,
     {TabIn(), Key(Qt::Key_End), Key(Qt::Key_Home), Key(Qt::Key_End), Key(Qt::Key_Up),
      Key(Qt::Key_Home)}},
    {"EndThenUpPastTheView", 40, Join({{TabIn(), Key(Qt::Key_End)}, Repeat(Key(Qt::Key_Up), 9)})},
    {"ClicksOnRows",
     40,
     {Click(0.5), Click(2.5), Click(5.5), Click(2.5, Qt::ControlModifier),
      Click(4.5, Qt::ShiftModifier), Key(Qt::Key_Down)}},
    {"ClickOnThePartlyShownRow", 40, {Click(6.4), Key(Qt::Key_Down), Key(Qt::Key_PageUp)}},
    {"ClickBelowTheLastRow", 3, {Click(1.5), Click(5.5), Key(Qt::Key_Down)}},
    {"ShiftAndControlWithKeys",
     40,
     {Click(1.5), Key(Qt::Key_Down, Qt::ShiftModifier), Key(Qt::Key_PageDown, Qt::ShiftModifier),
      Key(Qt::Key_Up, Qt::ControlModifier), Key(Qt::Key_Space, Qt::ControlModifier),
      Key(Qt::Key_End, Qt::ControlModifier)}},
    {"WheelDownAndUp",
     40,
     {Wheel(120), Wheel(120), Wheel(240), Wheel(-120), Wheel(-600), Wheel(40)}},
    {"WheelPastTheEnd", 40, Join({Repeat(Wheel(360), 6), {Wheel(-120)}})},
    {"WheelThenArrowBringsTheCurrentRowBack",
     40,
     {Click(1.5), Wheel(360), Wheel(360), Key(Qt::Key_Down), Wheel(-720), Key(Qt::Key_Up)}},
    {"WheelThenClick", 40, {Wheel(360), Click(2.5), Key(Qt::Key_PageUp)}},
    {"WheelInAShortDocument", 4, {Wheel(120), Wheel(-120)}},
    {"SidewaysWheelAndArrows",
     39,
     {Click(2.5), Wheel(0, 120), Wheel(0, 120), Key(Qt::Key_Right), Key(Qt::Key_Left),
      Wheel(0, 2400), Key(Qt::Key_Right), Wheel(0, -360), Key(Qt::Key_Left)}},
    {"ReplacedWhileScrolled",
     40,
     {Click(2.5), Wheel(360), Key(Qt::Key_PageDown), Replace(), Key(Qt::Key_Down), Replace(),
      Wheel(120), Key(Qt::Key_End), Replace(), Key(Qt::Key_PageUp)}},
    {"ReplacedWhileScrolledAside",
     39,
     {TabIn(), Wheel(0, 240), Replace(), Wheel(0, 120), Key(Qt::Key_Down)}},
    {"SidewaysThenDownAndPages",
     39,
     {TabIn(), Wheel(0, 240), Key(Qt::Key_Down), Key(Qt::Key_PageDown), Key(Qt::Key_End),
      Wheel(-240), Key(Qt::Key_PageUp), Key(Qt::Key_Home)}},
};

// Cues of four lines: number, timing line, dialogue, blank. The dialogue of every third cue,
// from the first, is wider than the view. A document of 40 lines ends in a blank line, as a
// subtitle file does; one of 39 in such a wide line, which then sets the width of every row.
document::Document Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int cue = i / 4;
        switch (i % 4) {
        case 0:
            text += std::to_string(cue + 1);
            break;
        case 1:
            text += "00:00:" + std::to_string(10 + cue) +
                    ",000 --> 00:00:" + std::to_string(11 + cue) + ",500";
            break;
        case 2:
            text += "L\xC3\xADnea " + std::to_string(cue);
            if (cue % 3 == 0) {
                text += " que no cabe en la lista: " + std::string(60, 'm');
            }
            break;
        }
        text += "\n";
    }
    return document::Document(std::move(text), document::Encoding::Utf8);
}

struct State {
    int current;
    std::vector<int> selected;
    int top;
    int topMaximum;
    int left;
    int leftMaximum;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& state, std::ostream* out) {
    *out << "current " << state.current << ", selected {";
    for (const int row : state.selected) {
        *out << ' ' << row;
    }
    *out << " }, vertical " << state.top << '/' << state.topMaximum << ", horizontal " << state.left
         << '/' << state.leftMaximum;
}

State StateOf(const QAbstractItemView& view) {
    State state{view.currentIndex().isValid() ? view.currentIndex().row() : -1,
                {},
                view.verticalScrollBar()->value(),
                view.verticalScrollBar()->maximum(),
                view.horizontalScrollBar()->value(),
                view.horizontalScrollBar()->maximum()};
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
        state.selected.push_back(index.row());
    }
    std::sort(state.selected.begin(), state.selected.end());
    return state;
}

// Lets the views lay out and paint what the step changed, as the event loop would.
void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

void Perform(QAbstractItemView& view, const Step& step, int rowHeight, int lines) {
    switch (step.kind) {
    case Step::Kind::Key:
        QTest::keyClick(&view, step.key, step.modifiers);
        break;
    case Step::Kind::Click:
        QTest::mouseClick(view.viewport(), Qt::LeftButton, step.modifiers,
                          QPoint(30, static_cast<int>(step.rows * rowHeight)));
        break;
    case Step::Kind::Wheel: {
        const QPointF at(30, 30);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), step.angle, Qt::NoButton,
                          step.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        break;
    }
    case Step::Kind::Focus:
        view.clearFocus();
        view.setFocus(Qt::TabFocusReason);
        break;
    case Step::Kind::Replace:
        static_cast<window::DocumentModel*>(view.model())->setDocument(Lines(lines));
        break;
    }
    Settle();
}

class DocumentViewTest : public ::testing::TestWithParam<Sequence> {
protected:
    // Both views the size and font of List1, in one shown window, over one model.
    void SetUp() override {
        host.resize(2 * window::Pixels(6015) + 20, window::Pixels(2655) + 20);
        reference = new QListView(&host);
        reference->setUniformItemSizes(true);
        reference->setSelectionMode(QAbstractItemView::SingleSelection);
        reference->setEditTriggers(QAbstractItemView::NoEditTriggers);
        reference->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        reference->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        mine = new window::DocumentView(&host);
        int left = 0;
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(mine), static_cast<QAbstractItemView*>(reference)}) {
            view->setGeometry(window::TwipsRect(0, 0, 6015, 2655).translated(left, 0));
            view->setFont(window::SegoeUi(14.25));
            left += window::Pixels(6015) + 10;
        }
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    // Runs the sequence on one view, which has the focus while the document comes, as List1
    // has after start-up; gives the state after each step, the document's arrival first.
    std::vector<State> Run(QAbstractItemView& view, window::DocumentModel& model) {
        view.setFocus(Qt::OtherFocusReason);
        Settle();
        view.setModel(&model);
        Settle();
        const int rowHeight = view.sizeHintForRow(0);
        std::vector<State> states{StateOf(view)};
        for (const Step& step : GetParam().steps) {
            Perform(view, step, rowHeight, GetParam().lines);
            states.push_back(StateOf(view));
        }
        return states;
    }

    QWidget host;
    window::DocumentView* mine = nullptr;
    QListView* reference = nullptr;
};

TEST_P(DocumentViewTest, EveryStepEndsAsInAListView) {
    window::DocumentModel mineModel;
    window::DocumentModel referenceModel;
    mineModel.setDocument(Lines(GetParam().lines));
    referenceModel.setDocument(Lines(GetParam().lines));

    const std::vector<State> expected = Run(*reference, referenceModel);
    // Six rows whole and part of a seventh: the sequences count on it.
    ASSERT_EQ(reference->viewport()->height() / reference->sizeHintForRow(0), 6)
        << reference->viewport()->height() << " " << reference->sizeHintForRow(0);
    const std::vector<State> seen = Run(*mine, mineModel);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i]) << "after step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, DocumentViewTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
