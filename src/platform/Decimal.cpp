#include "Decimal.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace numbers {

namespace {

// One unit more in the last place of a string of decimal digits ("199"
// gives "200", "99" gives "100").
QByteArray incremented(QByteArray digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            digits[i] = char(digits[i] + 1);
            return digits;
        }
        digits[i] = '0';
    }
    // All nines carry into a new leading digit.
    return '1' + digits;
}

} // namespace

void Decimal::normalise()
{
    // Leading zeros are dropped and trailing zeros are moved into the exponent: "1200" with
    // exponent -3 becomes "12" with exponent -1, i.e. 1.2.
    qsizetype lead = 0;
    while (lead < m_digits.size() && m_digits[lead] == '0')
        ++lead;
    m_digits.remove(0, lead);
    while (!m_digits.isEmpty() && m_digits.endsWith('0')) {
        m_digits.chop(1);
        ++m_exponent;
    }
    // Zero gets one form only, so isZero and comparisons see no negative zero.
    if (m_digits.isEmpty()) {
        m_exponent = 0;
        m_negative = false;
    }
}

std::optional<Decimal> Decimal::parse(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    Decimal out;
    qsizetype pos = 0;
    // A sign is accepted only as the first character; "-" alone ends with no digits and returns
    // nullopt.
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        out.m_negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    // "1.234,56" / "1,234.56": with both kinds, the last one is the decimal separator.
    const qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype lastComma = text.lastIndexOf(QLatin1Char(','));
    // With a single kind of mark, that mark is the decimal separator and there is no grouping:
    // "1,234" parses as 1.234, just as "1.234" does.
    QChar decimalSep = lastComma >= 0 && lastComma > lastDot ? QLatin1Char(',') : QLatin1Char('.');
    QChar groupSep;
    if (lastDot >= 0 && lastComma >= 0)
        groupSep = decimalSep == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    bool seenPoint = false;
    int fracDigits = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            out.m_digits.append(char(c.unicode()));
            if (seenPoint)
                ++fracDigits;
        } else if (c == decimalSep && !seenPoint) {
            seenPoint = true;
        } else if (!groupSep.isNull() && c == groupSep && !seenPoint) {
            // grouping
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && !out.m_digits.isEmpty()) {
            bool ok = false;
            const int e = text.mid(pos + 1).toInt(&ok);
            // A huge exponent is rejected so that the exponent stays far from int overflow in the
            // later arithmetic.
            if (!ok || std::abs(e) > 100000)
                return std::nullopt;
            out.m_exponent += e;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (out.m_digits.isEmpty())
        return std::nullopt;
    out.m_exponent -= fracDigits;
    out.normalise();
    return out;
}

Decimal Decimal::fromDouble(double value, int significantDigits)
{
    const bool negative = std::signbit(value);
    // A positive count gives that many significant digits in scientific form; otherwise the
    // shortest text that round-trips is used. Text that does not parse, such as an infinity or
    // NaN, gives zero.
    const QString text = significantDigits > 0
        ? QString::number(std::fabs(value), 'e', significantDigits - 1)
        : QString::number(std::fabs(value), 'g', QLocale::FloatingPointShortest);
    Decimal d = parse(text).value_or(Decimal());
    // signbit also marks -0.0, so negativity is kept only for a non-zero result.
    d.m_negative = negative && !d.isZero();
    return d;
}

Decimal Decimal::fromInteger(qint64 value)
{
    Decimal d;
    d.m_negative = value < 0;
    // the magnitude of the smallest qint64 does not fit in a qint64
    d.m_digits = QByteArray::number(value < 0 ? 0 - quint64(value) : quint64(value));
    d.normalise();
    return d;
}

Decimal Decimal::abs() const
{
    Decimal d = *this;
    d.m_negative = false;
    return d;
}

Decimal Decimal::rounded(int decimals) const
{
    // Rounds half away from zero on the magnitude. Example: 1.25 has digits "125" and exponent -2;
    // with 1 decimal, cut = 1, "12" is kept, and the dropped '5' bumps it to "13", i.e. 1.3.
    const int cut = -(m_exponent + decimals); // digits right of the last kept place
    if (cut <= 0)
        return *this;
    Decimal d;
    d.m_negative = m_negative;
    d.m_exponent = -decimals;
    if (cut < m_digits.size()) {
        d.m_digits = m_digits.left(m_digits.size() - cut);
        if (m_digits[m_digits.size() - cut] >= '5')
            d.m_digits = incremented(d.m_digits);
    } else if (cut == m_digits.size() && m_digits[0] >= '5') {
        d.m_digits = "1";
    }
    d.normalise();
    return d;
}

bool Decimal::toScaled(int decimals, qint64 &out) const
{
    const Decimal r = rounded(decimals);
    // Example: 12.5 to 2 decimals keeps "125" with exponent -1, so zeros = 1 and the scaled value
    // is 1250.
    const int zeros = r.m_exponent + decimals; // >= 0 after rounding
    if (r.m_digits.size() + zeros > 19)
        return false;
    quint64 v = 0;
    for (char c : r.m_digits + QByteArray(qMax(0, zeros), '0')) {
        const quint64 next = v * 10 + quint64(c - '0');
        // The division check catches wraparound of the unsigned accumulator before the signed
        // limit is compared.
        if (next / 10 != v)
            return false;
        v = next;
    }
    // The negative limit is one larger, so the smallest qint64 still converts.
    const quint64 limit = r.m_negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (v > limit)
        return false;
    out = r.m_negative ? qint64(0 - v) : qint64(v);
    return true;
}

double Decimal::toDouble() const
{
    if (isZero())
        return 0;
    // strtod rounds correctly and gives an infinity past the double's range;
    // the text has no decimal point, so the C locale's does not matter.
    const QByteArray text = (m_negative ? "-" : "") + m_digits + 'e' + QByteArray::number(m_exponent);
    return std::strtod(text.constData(), nullptr);
}

QString Decimal::wholeDigits() const
{
    if (m_exponent >= 0)
        return QString::fromLatin1(m_digits + QByteArray(m_exponent, '0'));
    // Example: "12345" with exponent -1 gives whole "1234" and fraction "5"; "5" with exponent -3
    // gives no whole part and fraction "005".
    const qsizetype whole = m_digits.size() + m_exponent;
    return whole <= 0 ? QString() : QString::fromLatin1(m_digits.left(whole));
}

QString Decimal::fractionDigits() const
{
    if (m_exponent >= 0)
        return QString();
    const qsizetype whole = m_digits.size() + m_exponent;
    if (whole <= 0)
        return QString(-whole, QLatin1Char('0')) + QString::fromLatin1(m_digits);
    return QString::fromLatin1(m_digits.mid(whole));
}

QString Decimal::toString(QChar decimalPoint) const
{
    const QString whole = wholeDigits();
    const QString fraction = fractionDigits();
    // An empty whole part prints as "0", so 0.005 prints as "0.005"; the fraction is appended only
    // when there is one.
    QString s = (isNegative() ? QStringLiteral("-") : QString()) + (whole.isEmpty() ? QStringLiteral("0") : whole);
    if (!fraction.isEmpty())
        s += decimalPoint + fraction;
    return s;
}

} // namespace numbers
