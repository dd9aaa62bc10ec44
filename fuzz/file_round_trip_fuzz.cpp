// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file: it is refused as no text, or it is read, written back and read again,
// and the bytes written are the bytes read with every line ended by CR LF, in the file's own
// encoding.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include <QByteArray>

#include "files/loading.h"
#include "files/saving.h"
#include "fuzz_files.h"

namespace {

// The bytes promised for a file of code units of this width: LF ends a line, together with
// one CR directly before it, and every line is written with CR LF after it.
QByteArray WithCrLf(QByteArrayView bytes, int width, bool bigEndian) {
    const auto unit = [&](char ascii) {
        QByteArray u(width, '\0');
        u[bigEndian ? width - 1 : 0] = ascii;
        return u;
    };
    const QByteArray lf = unit('\n');
    const QByteArray cr = unit('\r');
    QByteArray out;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() &&
               bytes.sliced(end, std::min<qsizetype>(width, bytes.size() - end)) != lf) {
            end += width;
        }
        end = std::min(end, bytes.size());
        QByteArrayView line = bytes.sliced(begin, end - begin);
        if (end < bytes.size() && line.endsWith(cr)) {
            line.chop(width);
        }
        out += line;
        out += cr;
        out += lf;
        begin = end + width;
    }
    return out;
}

int Width(document::Encoding encoding) {
    switch (encoding) {
    case document::Encoding::Utf16LittleEndian:
    case document::Encoding::Utf16BigEndian:
        return 2;
    case document::Encoding::Utf32LittleEndian:
    case document::Encoding::Utf32BigEndian:
        return 4;
    default:
        return 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = fuzz::WriteScratch(QStringLiteral("input.srt"), bytes);
    const auto read = files::ReadTextFile(path);
    if (const auto* error = std::get_if<files::FileError>(&read)) {
        // The only refusal a small file may get: a NUL byte outside UTF-16 or UTF-32.
        if (error->kind != files::FileErrorKind::NotText || !bytes.contains('\0')) {
            std::abort();
        }
        return 0;
    }
    const auto& file = std::get<files::TextFile>(read);
    const QString saved = fuzz::ScratchDir().filePath(QStringLiteral("saved.srt"));
    if (!std::holds_alternative<files::FileStamp>(files::WriteTextFile(file.document, saved))) {
        std::abort();
    }
    const document::Encoding encoding = file.document.encoding();
    const bool bigEndian = encoding == document::Encoding::Utf16BigEndian ||
                           encoding == document::Encoding::Utf32BigEndian;
    if (fuzz::ReadScratch(saved) != WithCrLf(bytes, Width(encoding), bigEndian)) {
        std::abort();
    }
    return 0;
}
