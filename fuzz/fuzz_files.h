// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder for the fuzz targets, in memory where the system has one, so that the
// saves' syncs cost nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

const QTemporaryDir& ScratchDir();
QString WriteScratch(const QString& name, QByteArrayView bytes);
QByteArray ReadScratch(const QString& path);

} // namespace fuzz
