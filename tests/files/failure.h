// SPDX-License-Identifier: GPL-3.0-or-later
// What a read or a save of files/ gave, as a kind and an error number that tests compare.
#pragma once

#include <cstring>
#include <optional>
#include <ostream>
#include <variant>

#include "files/file_error.h"

namespace files {

struct Failure {
    FileErrorKind kind;
    int code = 0;

    friend bool operator==(const Failure&, const Failure&) = default;
};

inline void PrintTo(const Failure& failure, std::ostream* out) {
    static const char* const kNames[] = {
        "System",           "NotRegularFile", "ReadOnlyFile",      "ChangedSinceLoad",
        "ChangedWhileRead", "NotText",        "FileTooLarge",      "DocumentTooLarge",
        "OutOfMemory",      "Unencodable",    "NameWithSeparator", "UnencodableName",
        "ShortWrite",       "NoFileOpen",
    };
    *out << kNames[static_cast<int>(failure.kind)];
    if (failure.kind == FileErrorKind::System) {
        *out << " " << std::strerror(failure.code);
    }
}

inline Failure SystemFailure(int code) {
    return {FileErrorKind::System, code};
}

// Nothing when the result is no failure.
template <typename Success>
std::optional<Failure> FailureOf(const std::variant<Success, FileError>& result) {
    const auto* error = std::get_if<FileError>(&result);
    if (!error) {
        return std::nullopt;
    }
    return Failure{error->kind, error->kind == FileErrorKind::System ? error->code : 0};
}

} // namespace files
