// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "document/utf8.h"

namespace files {
namespace {

constexpr auto kKeepBom = QStringConverter::Flag::ConvertInitialBom;

// What bytes 80 to 9F stand for; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 of every byte of the code page, and its length.
struct Utf8Of {
    std::array<char, 4> bytes;
    std::uint8_t size;
};

std::array<Utf8Of, 256> MakeWindows1252Table() {
    std::array<Utf8Of, 256> table{};
    for (char32_t byte = 0; byte < 256; ++byte) {
        const bool high = byte >= 0x80 && byte < 0xA0;
        Utf8Of& entry = table[byte];
        entry.size = static_cast<std::uint8_t>(document::EncodeCharacter(
            high ? kHighControls[byte - 0x80] : byte, entry.bytes.data()));
    }
    return table;
}

const std::array<Utf8Of, 256> kWindows1252 = MakeWindows1252Table();

// Eight bytes in memory order, the first one lowest, on any machine (one load where that
// is the native order).
std::uint64_t LoadLittleEndian(const char* bytes) {
    const auto byte = [bytes](int i) {
        return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    };
    return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080;

// The first byte from begin on that is not ASCII, or end. Eight bytes at a time: with
// std::find_if the load and save of a Windows-1252 file took a quarter longer.
const char* FirstNonAscii(const char* begin, const char* end) {
    for (; end - begin >= 8; begin += 8) {
        if (const std::uint64_t high = LoadLittleEndian(begin) & kHighBits; high != 0) {
            return begin + std::countr_zero(high) / 8;
        }
    }
    return std::find_if(begin, end, [](char c) { return (c & 0x80) != 0; });
}

bool IsUtf32(Encoding encoding) {
    return encoding == Encoding::Utf32LittleEndian || encoding == Encoding::Utf32BigEndian;
}

QStringConverter::Encoding QtEncoding(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LittleEndian:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BigEndian:
        return QStringConverter::Utf16BE;
    case Encoding::Utf32LittleEndian:
        return QStringConverter::Utf32LE;
    case Encoding::Utf32BigEndian:
        return QStringConverter::Utf32BE;
    default:
        return QStringConverter::Utf8;
    }
}

} // namespace

std::optional<Encoding> MarkedEncoding(QByteArrayView start) {
    if (start.startsWith(QByteArrayView("\xFF\xFE\0\0", 4))) {
        return Encoding::Utf32LittleEndian;
    }
    if (start.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        return Encoding::Utf32BigEndian;
    }
    if (start.startsWith("\xFF\xFE")) {
        return Encoding::Utf16LittleEndian;
    }
    if (start.startsWith("\xFE\xFF")) {
        return Encoding::Utf16BigEndian;
    }
    return std::nullopt;
}

bool Utf8Check::advance(std::string_view text) {
    if (!m_valid) {
        return false;
    }
    // A sequence that the end of the buffer cuts short waits for the next piece.
    std::size_t end = text.size();
    for (std::size_t back = 1; back <= 3 && back <= end - m_checked; ++back) {
        const char byte = text[end - back];
        if (!document::IsContinuationByte(byte)) {
            if (document::SequenceLength(byte) > back) {
                end -= back;
            }
            break;
        }
    }
    m_valid = QByteArrayView(text.data() + m_checked, end - m_checked).isValidUtf8();
    m_checked = end;
    return m_valid;
}

bool Utf8Check::finish(std::string_view text) {
    return m_valid && QByteArrayView(text.substr(m_checked)).isValidUtf8();
}

UnitCheck::UnitCheck(Encoding encoding)
    : m_width(IsUtf32(encoding) ? 4 : 2),
      m_bigEndian(encoding == Encoding::Utf16BigEndian || encoding == Encoding::Utf32BigEndian) {}

void UnitCheck::feed(QByteArrayView piece) {
    for (const char c : piece) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
        m_value = m_bigEndian ? (m_value << 8) | byte : m_value | (byte << (8 * m_filled));
        if (++m_filled == m_width) {
            unit(m_value);
            m_value = 0;
            m_filled = 0;
        }
    }
}

void UnitCheck::unit(std::uint32_t value) {
    const bool high = value >= 0xD800 && value <= 0xDBFF;
    const bool low = value >= 0xDC00 && value <= 0xDFFF;
    if (m_width == 4) {
        m_valid = m_valid && !high && !low && value <= 0x10FFFF;
    } else if (m_highSurrogate) {
        m_valid = m_valid && low;
        m_highSurrogate = false;
        m_utf8Size += 4;
        return;
    } else if (high) {
        m_highSurrogate = true;
        return;
    } else {
        m_valid = m_valid && !low;
    }
    m_lineFeeds += value == '\n';
    m_utf8Size += document::EncodedLength(value);
}

std::size_t Windows1252Utf8Size(QByteArrayView bytes) {
    const char* data = bytes.data();
    const char* const end = data + bytes.size();
    std::size_t utf8Size = static_cast<std::size_t>(bytes.size());
    while ((data = FirstNonAscii(data, end)) != end) {
        for (; data != end && (*data & 0x80) != 0; ++data) {
            utf8Size += kWindows1252[static_cast<unsigned char>(*data)].size - 1;
        }
    }
    return utf8Size;
}

// Copies the plain ASCII at the start of from to out, while it fits before outEnd; advances
// both. Eight bytes at a time, copied as they are read: the runs between accented letters
// are short, and a search for the run's end before std::copy made the whole job 10% slower.
void CopyAscii(const char*& fromRef, const char* fromEnd, char*& outRef, const char* outEnd) {
    const char* from = fromRef;
    char* out = outRef;
    while (fromEnd - from >= 8 && outEnd - out >= 8) {
        // All eight are written; those from the first that is not ASCII on are written again.
        std::memcpy(out, from, 8);
        if (const std::uint64_t high = LoadLittleEndian(from) & kHighBits; high != 0) {
            const auto ascii = std::countr_zero(high) / 8;
            fromRef = from + ascii;
            outRef = out + ascii;
            return;
        }
        from += 8;
        out += 8;
    }
    for (; from < fromEnd && out < outEnd && (*from & 0x80) == 0; ++from, ++out) {
        *out = *from;
    }
    fromRef = from;
    outRef = out;
}

char* Windows1252ToUtf8(QByteArrayView bytes, char* out, char* end) {
    const char* data = bytes.data();
    const char* const dataEnd = data + bytes.size();
    while (data < dataEnd) {
        CopyAscii(data, dataEnd, out, end);
        for (; data < dataEnd && static_cast<unsigned char>(*data) >= 0x80; ++data) {
            const Utf8Of& c = kWindows1252[static_cast<unsigned char>(*data)];
            if (c.size > end - out) {
                return nullptr;
            }
            out = std::copy_n(c.bytes.data(), c.size, out);
        }
        if (data < dataEnd && out == end) {
            return nullptr;
        }
    }
    return out;
}

char* Utf8ToWindows1252(std::string_view utf8, char* out, char* end) {
    const char* data = utf8.data();
    const char* const dataEnd = data + utf8.size();
    while (data < dataEnd) {
        CopyAscii(data, dataEnd, out, end);
        if (data == dataEnd) {
            break;
        }
        if (out == end) {
            return nullptr;
        }
        if ((*data & 0x80) == 0) {
            continue;
        }
        const auto [c, length] =
            document::DecodeCharacter(utf8, static_cast<std::size_t>(data - utf8.data()));
        if (c == document::kNoCharacter) {
            return nullptr;
        }
        data += length;
        if (c >= 0xA0 && c <= 0xFF) {
            *out++ = static_cast<char>(c);
            continue;
        }
        const auto* found = std::find(kHighControls.begin(), kHighControls.end(), c);
        if (found == kHighControls.end()) {
            return nullptr;
        }
        *out++ = static_cast<char>(0x80 + (found - kHighControls.begin()));
    }
    return out;
}

QStringDecoder DecoderFor(Encoding encoding) {
    return QStringDecoder(QtEncoding(encoding), kKeepBom);
}

QStringEncoder EncoderFor(Encoding encoding) {
    return QStringEncoder(QtEncoding(encoding), kKeepBom);
}

QString FromUtf8(std::string_view text) {
    auto decoder = QStringDecoder(QStringConverter::Utf8, kKeepBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace files
