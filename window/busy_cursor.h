// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor for as long as a long task runs on the window's thread.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace window {

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace window
