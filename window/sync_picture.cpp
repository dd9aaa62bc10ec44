// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sync_picture.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "sync/coverage_frames.h"
#include "texts/window_messages.h"
#include "window/look.h"

namespace window {
namespace {

// Draws a time map as a plot of offset against film time with three strips beneath, lets the user
// zoom and pan it, and saves it as PNG. LinesOf turns the map into line segments once, in the
// widget's constructor, which also fixes the full ranges of time and offset. After that only the
// shown span changes: the wheel and drag handlers go through showSpan, which clamps it and asks
// for a repaint. Painting and mouse handling share the conversions between seconds and pixels, all
// measured from plotArea, so a resize needs no stored state.
constexpr int kLeft = 64; // room for the offset's labels and the strips' names
constexpr int kRight = 16;
constexpr int kTop = 12;
constexpr int kStrip = 16; // the height of the speech strip and of each row of cues
constexpr int kGap = 6;
constexpr int kAxis = 22; // room for the time labels

// 1, 2 or 5 times a power of ten, so that about count steps span range.
double NiceStep(double range, int count) {
    // The range must be above zero for the logarithm. A range of 2 in 5 steps gives raw 0.4 and
    // power 0.1; 0.1 and 0.2 are too small, so the step is 0.5.
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double nice : {1.0, 2.0, 5.0}) {
        if (raw <= nice * power) {
            return nice * power;
        }
    }
    // Reached when raw lies between 5 and 10 times the power, as 7 does, which gives 10.
    return 10 * power;
}

// A step of the clock's own: seconds, then whole minutes and hours.
double TimeStep(double range, int count) {
    const double raw = range / count;
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0,
                              1200.0, 1800.0, 3600.0}) {
        if (raw <= step) {
            return step;
        }
    }
    // Past an hour a step, the rounding is done in hours so that labels fall on whole ones: 100000
    // s in 8 steps is about 3.5 hours each, which becomes 5 hours, or 18000 s.
    return NiceStep(range / 3600, count) * 3600;
}

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 and not 0:60. Minutes are padded
// only after an hour: 65 is 1:05, 3725 is 1:02:05.
QString Clock(double seconds) {
    const long whole = std::lround(std::abs(seconds));
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    if (whole >= 3600) {
        return sign + QStringLiteral("%1:%2:%3")
                          .arg(whole / 3600)
                          .arg(whole / 60 % 60, 2, 10, QChar(u'0'))
                          .arg(whole % 60, 2, 10, QChar(u'0'));
    }
    return sign + QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

} // namespace

// Walks the segments in order of their old start times, each running until the next one's start.
// The across value is the new time, not the old: old 10000 ms at rate 1 and offset 2000 becomes
// the point (12, 2).
MapLines LinesOf(const timing::TimingMap& map, double oldFrom, double oldTo) {
    MapLines lines;
    const auto point = [](const timing::MapSegment& segment, double oldMs) {
        const double newMs = oldMs * segment.rate + segment.offset;
        return QPointF(newMs / 1000, (newMs - oldMs) / 1000);
    };
    // With no segments old and new times are drawn as equal, a flat line at offset zero.
    if (map.segments.empty()) {
        lines.segments.emplace_back(QPointF(oldFrom / 1000, 0), QPointF(oldTo / 1000, 0));
        return lines;
    }
    const auto& segments = map.segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The first segment is stretched back to cover times before its own start, and the last
        // runs on to oldTo.
        const double from = i == 0 ? std::min(oldFrom, segments[i].from) : segments[i].from;
        const double to = i + 1 < segments.size() ? segments[i + 1].from : oldTo;
        // A segment with no length in the range, such as a last one starting at or after oldTo,
        // gets no line, though the jump into it is still added.
        if (to > from) {
            lines.segments.emplace_back(point(segments[i], from), point(segments[i], to));
        }
        if (i + 1 < segments.size()) {
            // Both ends share one old time, mapped by either segment, so a jump leans instead of
            // standing upright: at old 60 s, going from offset 0 to 2 s draws (60, 0) to (62, 2).
            lines.jumps.emplace_back(point(segments[i], segments[i + 1].from),
                                     point(segments[i + 1], segments[i + 1].from));
        }
    }
    return lines;
}

SyncPicture::SyncPicture(syncing::Alignment found, std::vector<timing::CueTime> before,
                         QWidget* parent)
    : QWidget(parent), m_found(std::move(found)), m_before(std::move(before)) {
    setObjectName(QStringLiteral("picSync"));
    setMinimumSize(480, 280);
    setMouseTracking(false);
    // Starting from 0 to 1000 ms leaves a second to show even without cues, so the time range is
    // never empty and xAt never divides by zero.
    double oldFrom = 0;
    double oldTo = 1000;
    for (const auto& cue : m_before) {
        oldFrom = std::min(oldFrom, cue.start);
        oldTo = std::max(oldTo, cue.end);
    }
    // Reads the members, since the parameters have been moved from by now.
    m_lines = LinesOf(m_found.map, oldFrom, oldTo);
    m_timeFrom = 0;
    m_timeTo = static_cast<double>(m_found.speechFirstFrame + std::ssize(m_found.speech)) *
               syncing::kFrameMs / 1000;
    // Starting both at zero keeps the zero offset inside the plot whatever the map holds.
    m_offsetFrom = 0;
    m_offsetTo = 0;
    for (const auto* group : {&m_lines.segments, &m_lines.jumps}) {
        for (const QLineF& line : *group) {
            for (const QPointF& p : {line.p1(), line.p2()}) {
                m_timeFrom = std::min(m_timeFrom, p.x());
                m_timeTo = std::max(m_timeTo, p.x());
                m_offsetFrom = std::min(m_offsetFrom, p.y());
                m_offsetTo = std::max(m_offsetTo, p.y());
            }
        }
    }
    m_timeTo = std::max(m_timeTo, oldTo / 1000);
    // A flat map still gets a second either side, and every line some room.
    const double room = std::max(1.0, (m_offsetTo - m_offsetFrom) * 0.1);
    // Offsets from 0 to 30 s get 3 s on each side, -3 to 33.
    m_offsetFrom -= room;
    m_offsetTo += room;
    m_shownFrom = m_timeFrom;
    m_shownTo = m_timeTo;
}

QColor SyncPicture::segmentColor() {
    return QColor(0x1F, 0x4E, 0xB4);
}

QColor SyncPicture::jumpColor() {
    return QColor(0xD0, 0x20, 0x20);
}

QRect SyncPicture::plotArea() const {
    // At the minimum size of 480 by 280 the strips take 66 pixels, which leaves a plot of 400 by
    // 180.
    const int strips = 3 * kStrip + 3 * kGap;
    return QRect(kLeft, kTop, width() - kLeft - kRight,
                 std::max(40, height() - kTop - strips - kAxis));
}

double SyncPicture::xAt(double filmSeconds) const {
    const QRect plot = plotArea();
    return plot.left() + (filmSeconds - m_shownFrom) / (m_shownTo - m_shownFrom) * plot.width();
}

// The inverse of xAt; the two must change together, or zooming and the speech strip drift away
// from the lines.
double SyncPicture::secondsAt(double x) const {
    const QRect plot = plotArea();
    return m_shownFrom + (x - plot.left()) / plot.width() * (m_shownTo - m_shownFrom);
}

QPointF SyncPicture::place(double filmSeconds, double offsetSeconds) const {
    const QRect plot = plotArea();
    // Widget y grows downwards, so larger offsets are subtracted from the bottom. This axis always
    // shows its full range; only time is zoomed.
    const double y = plot.bottom() -
                     (offsetSeconds - m_offsetFrom) / (m_offsetTo - m_offsetFrom) * plot.height();
    return {xAt(filmSeconds), y};
}

void SyncPicture::showSpan(double from, double to) {
    const double whole = m_timeTo - m_timeFrom;
    // The length is settled first, at least a second unless there is less to see, so that the
    // clamp of the start below has a valid upper limit. A span past an edge is shifted, not cut:
    // in 0 to 100, asking for -10 to 30 shows 0 to 40.
    const double span = std::clamp(to - from, std::min(1.0, whole), whole);
    from = std::clamp(from, m_timeFrom, m_timeTo - span);
    m_shownFrom = from;
    m_shownTo = from + span;
    update();
}

void SyncPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Its own fixed colours, as the window's: no system palette shows through.
    painter.fillRect(rect(), kWhite);
    const QRect plot = plotArea();
    painter.setFont(SegoeUi(8.25));
    const QFontMetrics metrics = painter.fontMetrics();

    // The grid and its labels.
    const double timeStep = TimeStep(m_shownTo - m_shownFrom, 8);
    const double offsetStep = NiceStep(m_offsetTo - m_offsetFrom, 5);
    const int stripsBottom = plot.bottom() + 3 * (kStrip + kGap);
    painter.setPen(QPen(kLightGrey, 1));
    // Begins at the first multiple of the step in view, so the labels stay on round times while
    // panning: from 47 s with a step of 10, the first is 50.
    for (double t = std::ceil(m_shownFrom / timeStep) * timeStep; t <= m_shownTo; t += timeStep) {
        const double x = xAt(t);
        painter.setPen(QPen(kLightGrey, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, stripsBottom));
        painter.setPen(kBlack);
        const QString label = Clock(t);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2.0,
                                 stripsBottom + metrics.ascent() + 4),
                         label);
    }
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    for (double d = std::ceil(m_offsetFrom / offsetStep) * offsetStep; d <= m_offsetTo;
         d += offsetStep) {
        const double y = place(0, d).y();
        // Adding the step repeatedly can leave a tiny remainder where zero should be; anything
        // within half a step counts as zero, for the darker line and for the label.
        painter.setPen(QPen(std::abs(d) < offsetStep / 2 ? kGrey : kLightGrey, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kBlack);
        const QString label =
            spanish.toString(std::abs(d) < offsetStep / 2 ? 0.0 : d, 'g', 4) + QStringLiteral(" s");
        painter.drawText(
            QPointF(plot.left() - 6 - metrics.horizontalAdvance(label), y + metrics.ascent() / 2.0),
            label);
    }
    painter.setPen(QPen(kDarkGrey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // The map: a line a segment, a jump a cut.
    painter.save();
    // When zoomed in, the lines' ends can lie far outside the plot.
    painter.setClipRect(plot);
    painter.setPen(QPen(segmentColor(), 2.5));
    for (const QLineF& line : m_lines.segments) {
        painter.drawLine(place(line.x1(), line.y1()), place(line.x2(), line.y2()));
    }
    painter.setPen(QPen(jumpColor(), 2.5));
    for (const QLineF& line : m_lines.jumps) {
        painter.drawLine(place(line.x1(), line.y1()), place(line.x2(), line.y2()));
    }
    painter.restore();

    // The strips: speech, the cues before, the cues after.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto names = texts::SyncPictureStrips();
    QRect rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] =
            QRect(plot.left(), plot.bottom() + kGap + i * (kStrip + kGap), plot.width(), kStrip);
        painter.fillRect(rows[i], kLightGrey);
        painter.setPen(kBlack);
        painter.drawText(QPointF(plot.left() - 6 - metrics.horizontalAdvance(names[i]),
                                 rows[i].center().y() + metrics.ascent() / 2.0),
                         names[i]);
    }
    // Set only after the names are drawn, as they lie left of this area. It cuts cues that begin
    // or end out of view.
    painter.setClipRect(QRect(plot.left(), plot.bottom(), plot.width(), stripsBottom));
    const auto& speech = m_found.speech;
    const double framesPerSecond = 1000 / syncing::kFrameMs;
    // Each pixel column is dark if any frame it covers has speech, so short speech survives a wide
    // view: 4000 s over 400 pixels puts 10 s in a column.
    for (int x = 0; x < plot.width(); ++x) {
        // The film's frames before its sound starts are silent and not kept.
        const auto first =
            static_cast<std::ptrdiff_t>(std::floor(secondsAt(plot.left() + x) * framesPerSecond)) -
            m_found.speechFirstFrame;
        const auto last = static_cast<std::ptrdiff_t>(
                              std::ceil(secondsAt(plot.left() + x + 1) * framesPerSecond)) -
                          m_found.speechFirstFrame;
        // Columns outside the kept frames end up with an empty range and stay light. Using from as
        // the lower limit of to keeps the range from running backwards.
        const auto from = std::clamp<std::ptrdiff_t>(first, 0, std::ssize(speech));
        const auto to = std::clamp<std::ptrdiff_t>(last, from, std::ssize(speech));
        if (std::any_of(speech.begin() + from, speech.begin() + to,
                        [](std::uint8_t frame) { return frame != 0; })) {
            painter.fillRect(QRect(plot.left() + x, rows[0].top(), 1, kStrip), kDarkGrey);
        }
    }
    const auto drawCue = [&](const QRect& row, double start, double end, const QColor& color) {
        const double left = xAt(start / 1000);
        const double right = xAt(end / 1000);
        if (right < plot.left() || left > plot.right()) {
            return;
        }
        // At least a pixel wide, so brief cues don't vanish in a long film.
        painter.fillRect(QRectF(left, row.top() + 2, std::max(1.0, right - left), kStrip - 4),
                         color);
    };
    for (const auto& cue : m_before) {
        drawCue(rows[1], cue.start, cue.end, kGrey.darker(130));
        // Start and end are mapped separately, so a change of rate alters a cue's length too.
        drawCue(rows[2], m_found.map(cue.start), m_found.map(cue.end), segmentColor());
    }
}

void SyncPicture::wheelEvent(QWheelEvent* event) {
    // The time under the pointer keeps its place. One notch (120) forward scales the span by 0.8:
    // 0 to 100 with the pointer at 25 becomes 5 to 85, where 25 is still a quarter of the way in.
    // Near the edges showSpan may shift it.
    const double at = secondsAt(event->position().x());
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    showSpan(at - (at - m_shownFrom) * factor, at + (m_shownTo - at) * factor);
    event->accept();
}

void SyncPicture::mousePressEvent(QMouseEvent* event) {
    m_dragFrom = event->position().x();
    m_dragShownFrom = m_shownFrom;
    event->accept();
}

void SyncPicture::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const double span = m_shownTo - m_shownFrom;
    // Measured from the press and not from the last move, so clamping at an edge adds up no error.
    // In a plot 400 wide showing 80 s, dragging 100 pixels right shows times 20 s earlier.
    const double moved = (event->position().x() - m_dragFrom) / plotArea().width() * span;
    showSpan(m_dragShownFrom - moved, m_dragShownFrom - moved + span);
}

SyncDialog::SyncDialog(const QString& title, syncing::Alignment found,
                       std::vector<timing::CueTime> before, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_picture(new SyncPicture(std::move(found), std::move(before), this)) {
    setObjectName(QStringLiteral("dlgSyncPicture"));
    setWindowTitle(title);
    setPalette(FixedPalette());
    // Closing deletes the dialog, so it must be created with new, and pointers to it or its
    // picture are dead afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role leaves the dialog open when clicked; only Close leads to rejected.
    auto* save = buttons->addButton(texts::SavePictureButton(), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("cmdSavePicture"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, texts::SavePictureTitle(),
                                                          QStringLiteral("sincronizacion.png"),
                                                          QStringLiteral("PNG (*.png)"));
        // The path is empty when the user cancels.
        if (!path.isEmpty()) {
            savePng(path);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addWidget(buttons);
}

bool SyncDialog::savePng(const QString& path) const {
    // Renders the widget at its present size and zoom, so the file holds the span on screen and
    // not the whole film. The format is PNG whatever the path's extension.
    return m_picture->grab().save(path, "PNG");
}

} // namespace window
