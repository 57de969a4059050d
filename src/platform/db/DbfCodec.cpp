#include "platform/db/DbfCodec.h"

#include "platform/base/DecimalText.h"
#include "platform/settings/Cp1252.h"

#include <array>
#include <cstring>

namespace db {
namespace {

// Bytes 0x80-0xFF of code page 850; 0x00-0x7F are ASCII.
constexpr char16_t kUpper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Latin-1 (U+00A0-U+00FF) to code page 850 directly; the few others by a short search.
struct Latin1Table {
    std::array<unsigned char, 96> bytes{};
    Latin1Table() {
        for (int i = 0; i < 128; ++i)
            if (kUpper[i] >= 0xA0 && kUpper[i] <= 0xFF)
                bytes[kUpper[i] - 0xA0] = static_cast<unsigned char>(0x80 + i);
    }
};

char EncodeOne(char16_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= 0xA0 && c <= 0xFF) {
        static const Latin1Table table;
        return static_cast<char>(table.bytes[c - 0xA0]); // code page 850 holds all of Latin-1
    }
    for (int i = 0; i < 128; ++i)
        if (kUpper[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

char16_t Cp850ToUnicode(unsigned char byte) {
    return byte < 0x80 ? byte : kUpper[byte - 0x80];
}

QString FromCp850(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = QChar(b < 0x80 ? char16_t(b) : kUpper[b - 0x80]);
    }
    return out;
}

QByteArray ToCp850(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const QChar* src = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1].unicode())) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(EncodeOne(c));
    }
    return out;
}

std::optional<CodePage> CodePageOfMark(uint8_t mark) {
    switch (mark) {
    case 0x00:
    case 0x02:
        return CodePage::Cp850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return CodePage::Cp1252;
    default:
        return std::nullopt;
    }
}

uint8_t MarkOfCodePage(CodePage cp) {
    return cp == CodePage::Cp1252 ? 0x03 : 0x02;
}

QString DecodeText(CodePage cp, const char* data, qsizetype size) {
    if (cp == CodePage::Cp1252)
        return settings::FromCp1252(QByteArray::fromRawData(data, size));
    return FromCp850(data, size);
}

QByteArray EncodeText(CodePage cp, const QString& text) {
    return cp == CodePage::Cp1252 ? settings::ToCp1252(text) : ToCp850(text);
}

std::optional<double> DecodeNumber(const char* field, qsizetype width) {
    const NumericField n = DecodeNumeric(field, width, false);
    if (n.kind != NumericField::Kind::Real)
        return std::nullopt;
    return n.real;
}

std::optional<bool> DecodeLogical(const char* field, qsizetype width) {
    const char* b = field;
    const char* e = field + width;
    while (b < e && (*b == ' ' || *b == '\0'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\0'))
        --e;
    if (e - b != 1)
        return std::nullopt;
    switch (*b) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    case 'J':
    case 'j':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return std::nullopt;
    }
}

bool WriteScaled(qint64 scaled, int width, int decimals, char* out) {
    if (decimals < 0 || decimals > 4 || width <= 0)
        return false;
    const quint64 unit = quint64(dec::detail::kScalePowers[4 - decimals]);
    const quint64 magnitude = scaled < 0 ? 0 - quint64(scaled) : quint64(scaled);
    quint64 rest = (magnitude + unit / 2) / unit; // in units of the last decimal
    const bool negative = scaled < 0 && rest != 0;
    char text[24]; // from the right
    int n = 0;
    for (int i = 0; i < decimals; ++i, rest /= 10)
        text[n++] = char('0' + rest % 10);
    if (decimals > 0)
        text[n++] = '.';
    do {
        text[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        text[n++] = '-';
    if (n > width)
        return false;
    std::memset(out, ' ', size_t(width - n));
    for (int i = 0; i < n; ++i)
        out[width - 1 - i] = text[i];
    return true;
}

} // namespace db
