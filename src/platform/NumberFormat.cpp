#include "NumberFormat.h"
#include "NumberText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace numbers {

namespace {

const QLocale &ptBR()
{
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

// A value as exact decimal digits: whole part and fraction, no sign in them.
struct Exact {
    bool negative = false;
    QString whole;    // no leading zeros ("" for zero)
    QString fraction; // no trailing zeros

    bool isZero() const { return whole.isEmpty() && fraction.isEmpty(); }
    void normalise()
    {
        while (whole.startsWith(QLatin1Char('0')))
            whole.remove(0, 1);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    }
};

bool isDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// 15 significant digits of a finite double, as the classic conversion keeps them.
Exact fromDouble(double value)
{
    Exact e;
    e.negative = std::signbit(value);
    const QString sci = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±XX
    const int ePos = int(sci.indexOf(QLatin1Char('e')));
    QString digits = sci.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = sci.mid(ePos + 1).toInt();
    if (exponent >= 0) {
        if (digits.size() <= exponent + 1) {
            e.whole = digits + QString(exponent + 1 - int(digits.size()), QLatin1Char('0'));
        } else {
            e.whole = digits.left(exponent + 1);
            e.fraction = digits.mid(exponent + 1);
        }
    } else {
        e.fraction = QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    e.normalise();
    return e;
}

bool fromText(QString text, Exact &e)
{
    text = text.trimmed();
    e = Exact();
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        e.negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const int point = int(text.indexOf(QLatin1Char('.')));
    e.whole = point < 0 ? text : text.left(point);
    e.fraction = point < 0 ? QString() : text.mid(point + 1);
    if ((e.whole.isEmpty() && e.fraction.isEmpty()) || !isDigits(e.whole) || !isDigits(e.fraction))
        return false;
    e.normalise();
    return true;
}

// Rounds half away from zero to a number of decimals.
Exact rounded(Exact e, int decimals)
{
    if (e.fraction.size() <= decimals)
        return e;
    const bool up = e.fraction[decimals] >= QLatin1Char('5');
    QString kept = e.whole + e.fraction.left(decimals);
    if (up)
        kept = incrementDigits(kept.isEmpty() ? QStringLiteral("0") : kept);
    while (kept.size() < decimals)
        kept.prepend(QLatin1Char('0'));
    e.whole = kept.left(kept.size() - decimals);
    e.fraction = kept.right(decimals);
    e.normalise();
    return e;
}

bool isDigitPlace(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

// One character of a section: quoted text is literal whatever it holds.
struct Token {
    QChar c;
    bool quoted;
    bool place() const { return !quoted && isDigitPlace(c); }
};

QList<Token> tokens(const QString &section)
{
    QList<Token> out;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out.append({c, true});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out.append({c, false});
        }
    }
    return out;
}

QString text(const QList<Token> &ts)
{
    QString s;
    for (const Token &t : ts)
        s += t.c;
    return s;
}

QString formatSection(Exact value, const QString &section, bool withSign)
{
    const QList<Token> ts = tokens(section);
    int first = -1, last = -1;
    for (int i = 0; i < ts.size(); ++i)
        if (ts[i].place()) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return text(ts);
    // A point or comma right after the last digit place belongs to the pattern.
    while (last + 1 < ts.size() && !ts[last + 1].quoted
           && (ts[last + 1].c == QLatin1Char('.') || ts[last + 1].c == QLatin1Char(',')))
        ++last;

    const QList<Token> pattern = ts.mid(first, last - first + 1);
    int dot = -1;
    for (int i = 0; i < pattern.size() && dot < 0; ++i)
        if (!pattern[i].quoted && pattern[i].c == QLatin1Char('.'))
            dot = i;
    QList<Token> whole = dot < 0 ? pattern : pattern.mid(0, dot);
    const QList<Token> fraction = dot < 0 ? QList<Token>() : pattern.mid(dot + 1);

    int decimals = 0, minDecimals = 0;
    for (const Token &t : fraction) {
        if (t.place())
            ++decimals;
        if (t.place() && t.c == QLatin1Char('0'))
            minDecimals = decimals;
    }
    bool thousands = false;
    for (int i = int(whole.size()) - 1; i >= 0; --i)
        if (!whole[i].quoted && whole[i].c == QLatin1Char(',')) {
            thousands = true;
            whole.removeAt(i);
        }
    int minWhole = 0;
    bool zeroSeen = false;
    for (const Token &t : whole) {
        if (t.place() && t.c == QLatin1Char('0'))
            zeroSeen = true;
        if (zeroSeen && t.place())
            ++minWhole;
    }

    // A single literal standing after every third digit place from the right
    // ("### ### ##0") groups the digits: it goes on for longer numbers.
    QChar literalGroup;
    if (!thousands) {
        bool regular = true;
        int places = 0;
        for (int i = int(whole.size()) - 1; i >= 0 && regular; --i) {
            if (whole[i].place()) {
                ++places;
            } else if (places == 0 || places % 3 != 0 || (!literalGroup.isNull() && whole[i].c != literalGroup)
                       || (i > 0 && !whole[i - 1].place())) {
                regular = false;
            } else {
                literalGroup = whole[i].c;
            }
        }
        if (!regular)
            literalGroup = QChar();
    }

    const Exact r = rounded(value, decimals);
    QString wholeDigits = r.whole;
    while (wholeDigits.size() < minWhole)
        wholeDigits.prepend(QLatin1Char('0'));
    QString frac = r.fraction;
    while (frac.size() < minDecimals)
        frac.append(QLatin1Char('0'));

    const QLocale &loc = ptBR();
    QString out;
    int di = int(wholeDigits.size()) - 1;
    int placed = 0;
    for (int i = int(whole.size()) - 1; i >= 0; --i) {
        if (whole[i].place()) {
            if (di >= 0) {
                if (thousands && placed > 0 && placed % 3 == 0)
                    out.prepend(loc.groupSeparator());
                out.prepend(wholeDigits[di--]);
                ++placed;
            }
        } else if (di >= 0) {
            out.prepend(whole[i].c); // a literal shows only with digits on its left
        }
    }
    while (di >= 0) {
        if (placed > 0 && placed % 3 == 0) {
            if (thousands)
                out.prepend(loc.groupSeparator());
            else if (!literalGroup.isNull())
                out.prepend(literalGroup);
        }
        out.prepend(wholeDigits[di--]);
        ++placed;
    }
    QString result = text(ts.mid(0, first)) + out;
    if (!frac.isEmpty())
        result += loc.decimalPoint() + frac;
    result += text(ts.mid(last + 1));
    if (withSign && value.negative && !r.isZero())
        result.prepend(QLatin1Char('-'));
    return result;
}

bool hasDigitPlace(const QString &format)
{
    for (const Token &t : tokens(format))
        if (t.place())
            return true;
    return false;
}

QString format(Exact value, const QString &format)
{
    const QStringList sections = format.split(QLatin1Char(';'));
    if (value.isZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(value, sections[2], false);
    if (value.negative && !value.isZero() && sections.size() >= 2 && !sections[1].isEmpty()) {
        value.negative = false;
        return formatSection(value, sections[1], false);
    }
    return formatSection(value, sections[0], true);
}

} // namespace

QString incrementDigits(QString digits)
{
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

QString formatFloat(double value, const QString &fmt)
{
    if (!std::isfinite(value) || !hasDigitPlace(fmt))
        return shortestNumber(value, ptBR());
    return format(fromDouble(value), fmt);
}

QString formatDecimal(const QString &decimalText, const QString &fmt)
{
    Exact e;
    if (!fromText(decimalText, e))
        return formatFloat(decimalText.toDouble(), fmt);
    if (!hasDigitPlace(fmt)) {
        QString s = (e.negative && !e.isZero() ? QStringLiteral("-") : QString())
            + (e.whole.isEmpty() ? QStringLiteral("0") : e.whole);
        if (!e.fraction.isEmpty())
            s += ptBR().decimalPoint() + e.fraction;
        return s;
    }
    return format(e, fmt);
}

} // namespace numbers
