// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of what a sync found: the offset (new minus old) against the film's time, each cut
// a jump, and below it on the same axis the film's speech and the cues before and after.
#pragma once

#include <vector>

#include <QDialog>
#include <QLineF>
#include <QWidget>

#include "sync/alignment.h"
#include "timing/cue_times.h"

namespace window {

// The map's lines in seconds, film time across and offset up, over the old times from oldFrom
// to oldTo: one a segment, and one a cut, from where a segment ends to where the next begins.
struct MapLines {
    std::vector<QLineF> segments;
    std::vector<QLineF> jumps;
};
MapLines LinesOf(const timing::TimingMap& map, double oldFrom, double oldTo);

class SyncPicture : public QWidget {
    Q_OBJECT

public:
    // before: the cues as they were, in milliseconds.
    SyncPicture(syncing::Alignment found, std::vector<timing::CueTime> before,
                QWidget* parent = nullptr);

    // Where a point of the offset plot is drawn: film time and offset in seconds.
    QPointF place(double filmSeconds, double offsetSeconds) const;
    const MapLines& lines() const { return m_lines; }
    // The colours a segment and a jump are drawn in.
    static QColor segmentColor();
    static QColor jumpColor();

    QSize sizeHint() const override { return {760, 420}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect plotArea() const;
    double xAt(double filmSeconds) const;
    double secondsAt(double x) const;
    // Keeps the shown time inside what there is to see.
    void showSpan(double from, double to);

    syncing::Alignment m_found;
    std::vector<timing::CueTime> m_before;
    MapLines m_lines;
    double m_timeFrom = 0; // all there is to see, in seconds
    double m_timeTo = 1;
    double m_offsetFrom = -1;
    double m_offsetTo = 1;
    double m_shownFrom = 0; // what is shown
    double m_shownTo = 1;
    double m_dragFrom = 0; // the pointer's x when a drag began, and the span then
    double m_dragShownFrom = 0;
};

// The dialog around the picture, with a button that writes it as PNG.
class SyncDialog : public QDialog {
    Q_OBJECT

public:
    SyncDialog(const QString& title, syncing::Alignment found, std::vector<timing::CueTime> before,
               QWidget* parent);

    SyncPicture* picture() const { return m_picture; }
    // False when the file could not be written.
    bool savePng(const QString& path) const;

private:
    SyncPicture* m_picture;
};

} // namespace window
