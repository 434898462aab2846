// Character-set and decimal-text helpers of the data-access layer.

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

namespace internal {

bool parseDecimal(QString text, Decimal &out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    out = Decimal{};
    int pos = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        out.negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    // "1.234,56" / "1,234.56": the last separator is the decimal one.
    const int lastDot = text.lastIndexOf(QLatin1Char('.'));
    const int lastComma = text.lastIndexOf(QLatin1Char(','));
    QChar decimalSep = QLatin1Char('.');
    QChar groupSep;
    if (lastDot >= 0 && lastComma >= 0) {
        decimalSep = lastDot > lastComma ? QLatin1Char('.') : QLatin1Char(',');
        groupSep = lastDot > lastComma ? QLatin1Char(',') : QLatin1Char('.');
    } else if (lastComma >= 0) {
        decimalSep = QLatin1Char(',');
    }
    bool seenPoint = false;
    bool anyDigit = false;
    int fracDigits = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c.isDigit() && c.unicode() < 0x80) {
            out.digits.append(char(c.unicode()));
            anyDigit = true;
            if (seenPoint)
                ++fracDigits;
        } else if (c == decimalSep && !seenPoint) {
            seenPoint = true;
        } else if (!groupSep.isNull() && c == groupSep && !seenPoint) {
            // grouping
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && anyDigit) {
            bool ok = false;
            const int e = text.mid(pos + 1).toInt(&ok);
            if (!ok)
                return false;
            out.exponent += e;
            pos = text.size();
            break;
        } else {
            return false;
        }
    }
    if (!anyDigit)
        return false;
    out.exponent -= fracDigits;
    return true;
}

Decimal decimalFromDouble(double v)
{
    Decimal d;
    parseDecimal(QString::number(v, 'g', QLocale::FloatingPointShortest), d);
    return d;
}

QByteArray roundedDigits(const Decimal &d, int decimals)
{
    // value * 10^decimals = digits * 10^(exponent + decimals)
    QByteArray digits = d.digits;
    const int k = d.exponent + decimals;
    if (k >= 0) {
        digits.append(QByteArray(k, '0'));
    } else {
        const int cut = -k;
        bool roundUp = false;
        if (cut > digits.size()) {
            digits.clear();
        } else {
            roundUp = digits[digits.size() - cut] >= '5';
            digits.chop(cut);
        }
        if (roundUp) {
            int i = digits.size() - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0)
                digits[i] = char(digits[i] + 1);
            else
                digits.prepend('1');
        }
    }
    int z = 0;
    while (z < digits.size() - 1 && digits[z] == '0')
        ++z;
    digits.remove(0, z);
    if (digits.isEmpty())
        digits = "0";
    return digits;
}

bool scaledInteger(const Decimal &d, int decimals, qint64 &out)
{
    const QByteArray digits = roundedDigits(d, decimals);
    if (digits.size() > 19)
        return false;
    unsigned long long v = 0;
    for (char c : digits) {
        const unsigned long long nv = v * 10 + unsigned(c - '0');
        if (nv / 10 != v)
            return false;
        v = nv;
    }
    const unsigned long long limit = d.negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (v > limit)
        return false;
    out = d.negative ? qint64(0 - v) : qint64(v);
    return true;
}

} // namespace internal
} // namespace db
