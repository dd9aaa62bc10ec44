// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings a text file is read and written in: how one is recognised, and the
// conversions between a file's bytes and the document's UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include "document/document.h"

namespace files {

using document::Encoding;

// The encoding announced by a byte-order mark at the start of a file. FF FE 00 00 is the
// mark of UTF-32 LE, though UTF-16 LE's mark begins it too.
std::optional<Encoding> MarkedEncoding(QByteArrayView start);

// Checks UTF-8 that arrives piece by piece at the end of one buffer, looking at each byte
// once however the pieces fall.
class Utf8Check {
public:
    // text is the whole buffer so far; false once it is known to be invalid.
    bool advance(std::string_view text);
    // Whether the whole buffer, now complete, is valid.
    bool finish(std::string_view text);

private:
    std::size_t m_checked = 0;
    bool m_valid = true;
};

// Checks UTF-16 or UTF-32 code units handed over in pieces: whole units, surrogates paired,
// nothing beyond U+10FFFF. Counts the line feeds and the size of the text in UTF-8.
class UnitCheck {
public:
    explicit UnitCheck(Encoding encoding);

    void feed(QByteArrayView piece);
    // False as soon as a unit fed so far is invalid.
    bool valid() const { return m_valid; }
    bool finish() const { return m_valid && m_filled == 0 && !m_highSurrogate; }
    int width() const { return m_width; }

    std::size_t lineFeeds() const { return m_lineFeeds; }
    std::size_t utf8Size() const { return m_utf8Size; }

private:
    void unit(std::uint32_t value);

    int m_width;
    bool m_bigEndian;
    std::uint32_t m_value = 0;
    int m_filled = 0;
    bool m_highSurrogate = false;
    bool m_valid = true;
    std::size_t m_lineFeeds = 0;
    std::size_t m_utf8Size = 0;
};

// Windows-1252 by table. The five bytes that the code page leaves undefined stand for
// U+0081, U+008D, U+008F, U+0090 and U+009D, so that every byte comes back as it was.
std::size_t Windows1252Utf8Size(QByteArrayView bytes);
// Writes the UTF-8 of bytes from out, where end - out bytes are free; gives the end of what it
// wrote, or nullptr when that would not fit.
char* Windows1252ToUtf8(QByteArrayView bytes, char* out, char* end);
// Writes the Windows-1252 of utf8 from out, where end - out bytes are free (utf8.size() is
// always enough); gives the end of what it wrote, or nullptr when the text holds a character
// the code page has no byte for, or it would not fit.
char* Utf8ToWindows1252(std::string_view utf8, char* out, char* end);

// UTF-16 and UTF-32 go through Qt's converters, which keep their state from one piece to the
// next. A byte-order mark is decoded into U+FEFF and encoded back from it, never added or
// dropped.
QStringDecoder DecoderFor(Encoding encoding);
QStringEncoder EncoderFor(Encoding encoding);

// Qt's own conversion drops a leading byte-order mark; this one keeps it.
QString FromUtf8(std::string_view text);

} // namespace files
