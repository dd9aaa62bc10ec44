// SPDX-License-Identifier: GPL-3.0-or-later
// What went wrong with a file: what happened, not how to tell a user about it.
#pragma once

#include <QString>

namespace files {

enum class FileAction : unsigned char { Read, Write };

enum class FileErrorKind : unsigned char {
    System,           // the system refused; code holds its error number
    NotRegularFile,   // a device, a FIFO or a socket
    ReadOnlyFile,     // a target this user may not write to
    ChangedSinceLoad, // another program changed the loaded file since it was read or saved
    ChangedWhileRead,
    NotText,
    FileTooLarge,     // larger than files::kMaxFileSize
    DocumentTooLarge, // its document would not fit in files::kMaxDocumentBytes
    OutOfMemory,
    Unencodable, // the text holds a character that the file's encoding cannot hold
    NameWithSeparator,
    UnencodableName, // holds a character that no file name's bytes can stand for
    ShortWrite,      // the system took fewer bytes than it was given, and said nothing
    NoFileOpen,
};

struct FileError {
    FileErrorKind kind = FileErrorKind::System;
    FileAction action = FileAction::Read;
    int code = 0;       // the system's error number, for FileErrorKind::System
    QString systemText; // Qt's description of the failure, for a code without a message
};

// A failure of any kind but FileErrorKind::System.
FileError Refusal(FileErrorKind kind, FileAction action);

// The error the system gave as code while doing action, with Qt's description of it.
FileError SystemError(FileAction action, int code);
FileError SystemError(FileAction action, int code, const QString& systemText);

} // namespace files
