// The character-set codec of the data-access layer: text without a character
// set (NONE) read and written.

#include "Query.h"
#include "NoneCharset.h"
#include "TextInternal.h"

#include <QStringDecoder>

namespace db {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned codes (kept as C1 controls).
const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

bool isAscii(const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

QString decodeCp1252(const char *p, qsizetype n)
{
    QString out(n, Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80])
            o[i] = QChar(kCp1252High[c - 0x80]);
        else
            o[i] = QChar(c);
    }
    return out;
}

// The one place where text of charset NONE (raw stored bytes) becomes a
// QString: valid UTF-8 is taken as such, anything else is Windows-1252,
// the code page the older workstations wrote with.
QString decodeNoneCharset(const char *p, qsizetype n)
{
    if (isAscii(p, n))
        return QString::fromLatin1(p, n);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(QByteArrayView(p, n));
    if (!dec.hasError())
        return s;
    return decodeCp1252(p, n);
}

QString decodeNoneCharset(const QByteArray &bytes)
{
    return decodeNoneCharset(bytes.constData(), bytes.size());
}

// Text written into charset NONE goes as Windows-1252, one byte per
// character, the code page the ERP and the older workstations read with; a
// character that has no code there becomes "?". (Mixing in UTF-8 would make
// the whole text unreadable to them, and widths count bytes.)
QByteArray encodeNoneCharset(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        int code = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == u && u != 0) {
                code = 0x80 + k;
                break;
            }
        // A pair of surrogates is one character.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        out.append(char(code));
    }
    return out;
}

QString noneCharsetText(const QString &text, int maxBytes)
{
    QByteArray bytes = encodeNoneCharset(text);
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        bytes.truncate(maxBytes);
    return decodeCp1252(bytes.constData(), bytes.size());
}

} // namespace db
