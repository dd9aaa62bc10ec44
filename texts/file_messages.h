// SPDX-License-Identifier: GPL-3.0-or-later
// The Spanish sentence that tells a user why a file could not be read or written.
#pragma once

#include <QString>

#include "files/file_error.h"

namespace texts {

// One sentence, ending in ".". A system error that the table lacks gives Qt's own text.
QString FileMessage(const files::FileError& error);

// A load failure, naming the file: "«pelicula.srt»: El archivo no es de texto."
QString LoadFailure(const QString& path, const files::FileError& error);

// The title of the file dialog that Ctrl+O opens.
QString OpenDialogTitle();

// The question asked when the window closes on work that was not saved, naming the loaded
// file: "¿Guardar los cambios de «es.srt»?"
QString UnsavedOnClose(const QString& path);

} // namespace texts
