// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_error.h"

namespace files {

// Builds the error values: a refusal carries code 0 and empty text, while a system error given no
// text takes Qt's from qt_error_string.
FileError Refusal(FileErrorKind kind, FileAction action) {
    return {kind, action, 0, {}};
}

FileError SystemError(FileAction action, int code) {
    return SystemError(action, code, qt_error_string(code));
}

FileError SystemError(FileAction action, int code, const QString& systemText) {
    return {FileErrorKind::System, action, code, systemText};
}

} // namespace files
