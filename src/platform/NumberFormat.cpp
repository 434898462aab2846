#include "NumberFormat.h"
#include "Decimal.h"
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

QString formatSection(const Decimal &value, const QString &section, bool withSign)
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

    const Decimal r = value.rounded(decimals);
    QString wholeDigits = r.wholeDigits();
    while (wholeDigits.size() < minWhole)
        wholeDigits.prepend(QLatin1Char('0'));
    QString frac = r.fractionDigits();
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
    if (withSign && value.isNegative() && !r.isZero())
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

QString format(const Decimal &value, const QString &format)
{
    const QStringList sections = format.split(QLatin1Char(';'));
    if (value.isZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(value, sections[2], false);
    if (value.isNegative() && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(value.abs(), sections[1], false);
    return formatSection(value, sections[0], true);
}

} // namespace

QString formatFloat(double value, const QString &fmt)
{
    if (!std::isfinite(value) || !hasDigitPlace(fmt))
        return shortestNumber(value, ptBR());
    return format(Decimal::fromDouble(value, 15), fmt);
}

QString formatDecimal(const QString &decimalText, const QString &fmt)
{
    const std::optional<Decimal> value = Decimal::parse(decimalText);
    if (!value)
        return formatFloat(decimalText.toDouble(), fmt);
    if (!hasDigitPlace(fmt))
        return value->toString(ptBR().decimalPoint().at(0));
    return format(*value, fmt);
}

} // namespace numbers
