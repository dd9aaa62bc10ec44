// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/shape.h"

#include <QPainter>

namespace window {

Shape::Shape(QColor border, DrawMode mode, QWidget* parent)
    : QWidget(parent), m_border(border), m_mode(mode) {
    // Presses and drops go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFill(int fill) {
    if (fill != m_fill) {
        m_fill = fill;
        update();
    }
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outline = rect().adjusted(0, 0, -1, -1);
    if (m_mode == DrawMode::Invert) {
        // Inverts the pixels beneath: white on the black window, whatever the pen.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    }
    if (m_fill != 0) {
        painter.fillRect(rect(), m_border);
        return;
    }
    painter.setPen(m_border);
    painter.drawRect(outline);
}

} // namespace window
