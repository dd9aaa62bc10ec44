// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace files {

// What went wrong with a file, in the file facility's own words, ending in ".".
struct FileError {
    QString description;
};

} // namespace files
