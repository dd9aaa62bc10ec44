// SPDX-License-Identifier: GPL-3.0-or-later
// A rectangle outline drawn over the controls beneath it, optionally in invert mode.
#pragma once

#include <QColor>
#include <QWidget>

namespace window {

class Shape : public QWidget {
    Q_OBJECT

public:
    enum class DrawMode { Normal, Invert };

    Shape(QColor border, DrawMode mode, QWidget* parent);

    // 0 leaves the interior clear; 1 fills it, which in invert mode inverts the whole
    // rectangle: the pressed look of a label-button.
    int fill() const { return m_fill; }
    void setFill(int fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_border;
    DrawMode m_mode;
    int m_fill = 0;
};

} // namespace window
