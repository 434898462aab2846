/*
 * Formats numbers with classic display-format strings. It picks a section of the format
 * (positive;negative;zero) and splits it into tokens, with quoted text made literal. It builds a
 * Pattern from the span between the first and last digit place. It rounds the value in decimal to
 * the pattern's decimals, then lays the whole digits into the places with grouping. Text before
 * and after that span is copied as prefix and suffix. Group separator and decimal point come from
 * the Brazilian Portuguese locale. formatFloat goes through Decimal at 15 significant digits;
 * formatDecimal parses exact decimal text instead.
 */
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
    // A function-local static, built once on the first call and shared by every format.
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
    // Null outside quotes; inside, it holds the opening character, and only that same character
    // closes. Both ' and " open a quote and are dropped themselves, so `0" kg"` gives the place
    // '0' and the literals ' ', 'k', 'g'. An unclosed quote makes the rest of the section literal.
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

// What the digit places of one section ask for.
struct Pattern {
    QList<Token> whole;      // the places and literals left of the point (grouping commas taken out)
    int decimals = 0;        // places right of the point
    int minDecimals = 0;     // of which shown always ('0')
    int minWhole = 0;        // whole digits shown always
    bool thousands = false;  // ',' in the whole part
    QChar literalGroup;      // a literal after every third place ("### ### ##0")
};

// A single literal standing after every third digit place from the right
// ("### ### ##0") groups the digits: it goes on for longer numbers.
QChar literalGroupOf(const QList<Token> &whole)
{
    // Walks right to left. Every literal must stand after a non-zero multiple of three places, be
    // the same character as the others and have a digit place on its left. Any other literal gives
    // no grouping. "### ### ##0" passes with ' ' at 3 and 6 places; "#0-00" fails at 2 places.
    QChar group;
    int places = 0;
    for (int i = int(whole.size()) - 1; i >= 0; --i) {
        if (whole[i].place()) {
            ++places;
        } else if (places == 0 || places % 3 != 0 || (!group.isNull() && whole[i].c != group)
                   || (i > 0 && !whole[i - 1].place())) {
            return QChar();
        } else {
            group = whole[i].c;
        }
    }
    return group;
}

Pattern patternOf(const QList<Token> &pattern)
{
    Pattern p;
    // Only the first unquoted point splits whole from fraction. Tokens of the fraction count only
    // as places.
    int dot = -1;
    for (int i = 0; i < pattern.size() && dot < 0; ++i)
        if (!pattern[i].quoted && pattern[i].c == QLatin1Char('.'))
            dot = i;
    p.whole = dot < 0 ? pattern : pattern.mid(0, dot);
    const QList<Token> fraction = dot < 0 ? QList<Token>() : pattern.mid(dot + 1);
    for (const Token &t : fraction) {
        if (t.place())
            ++p.decimals;
        // minDecimals ends at the last '0' place, so "0.00##" gives 4 decimals with 2 always
        // shown, and "0.#0" gives 2 and 2.
        if (t.place() && t.c == QLatin1Char('0'))
            p.minDecimals = p.decimals;
    }
    // Every unquoted comma in the whole part switches on grouping, wherever it stands, and is
    // removed. Going backwards keeps the indices valid across removeAt.
    for (int i = int(p.whole.size()) - 1; i >= 0; --i)
        if (!p.whole[i].quoted && p.whole[i].c == QLatin1Char(',')) {
            p.thousands = true;
            p.whole.removeAt(i);
        }
    // Places from the first '0' rightwards are always filled: "##00" gives minWhole 2, "0##" gives
    // 3, "#" gives 0.
    bool zeroSeen = false;
    for (const Token &t : p.whole) {
        if (t.place() && t.c == QLatin1Char('0'))
            zeroSeen = true;
        if (zeroSeen && t.place())
            ++p.minWhole;
    }
    // A literal grouping is looked for only when no comma asked for the locale's grouping.
    if (!p.thousands)
        p.literalGroup = literalGroupOf(p.whole);
    return p;
}

// The whole digits laid into the pattern's places, grouped.
QString wholePart(const Pattern &p, QString digits)
{
    // wholeDigits is empty below one, so "0.00" pads 0.5 to "0", while "#.00" shows only ",50".
    while (digits.size() < p.minWhole)
        digits.prepend(QLatin1Char('0'));
    const QString group = ptBR().groupSeparator();
    QString out;
    int di = int(digits.size()) - 1;
    int placed = 0;
    // Each place, from the right, takes one digit. Places left over are skipped, and a literal is
    // kept only while digits remain to its left: "### ### ##0" with 12345 gives "12 345".
    for (int i = int(p.whole.size()) - 1; i >= 0; --i) {
        if (p.whole[i].place()) {
            if (di >= 0) {
                // The separator goes before the 4th, 7th and so on digit counted from the right.
                if (p.thousands && placed > 0 && placed % 3 == 0)
                    out.prepend(group);
                out.prepend(digits[di--]);
                ++placed;
            }
        } else if (di >= 0) {
            out.prepend(p.whole[i].c); // a literal shows only with digits on its left
        }
    }
    // Digits the places cannot hold spill on to the left, still grouped. "#,##0" with 1234567
    // fills "4.567" from the places, then spills to "1.234.567".
    while (di >= 0) {
        if (placed > 0 && placed % 3 == 0) {
            if (p.thousands)
                out.prepend(group);
            else if (!p.literalGroup.isNull())
                out.prepend(p.literalGroup);
        }
        out.prepend(digits[di--]);
        ++placed;
    }
    return out;
}

QString formatSection(const Decimal &value, const QString &section, bool withSign)
{
    const QList<Token> ts = tokens(section);
    // Only the span from the first to the last digit place is a number pattern; the rest is prefix
    // and suffix text.
    int first = -1, last = -1;
    for (int i = 0; i < ts.size(); ++i)
        if (ts[i].place()) {
            if (first < 0)
                first = i;
            last = i;
        }
    // A section without digit places prints as it stands, such as a zero section reading "-".
    if (first < 0)
        return text(ts);
    // A point or comma right after the last digit place belongs to the pattern.
    while (last + 1 < ts.size() && !ts[last + 1].quoted
           && (ts[last + 1].c == QLatin1Char('.') || ts[last + 1].c == QLatin1Char(',')))
        ++last;
    const Pattern p = patternOf(ts.mid(first, last - first + 1));
    // Rounded first so a carry reaches the whole digits: 9.996 with "0.00" gives whole "10" and
    // fraction "00".
    const Decimal r = value.rounded(p.decimals);
    QString frac = r.fractionDigits();
    while (frac.size() < p.minDecimals)
        frac.append(QLatin1Char('0'));
    QString result = text(ts.mid(0, first)) + wholePart(p, r.wholeDigits());
    if (!frac.isEmpty())
        result += ptBR().decimalPoint() + frac;
    result += text(ts.mid(last + 1));
    // The sign is dropped when the value rounds to zero (-0.004 with "0.00" shows "0,00"). The
    // negative and zero sections pass withSign false.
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
    // The zero section is chosen only for an exact zero, not for a value that rounds to zero. An
    // empty section falls through to the positive one.
    if (value.isZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(value, sections[2], false);
    // The negative section gets the absolute value and brings its own sign marks: "0.00;(0.00)"
    // shows -1.5 as "(1,50)".
    if (value.isNegative() && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(value.abs(), sections[1], false);
    return formatSection(value, sections[0], true);
}

} // namespace

QString formatFloat(double value, const QString &fmt)
{
    // Infinities, NaN and formats without digit places take the shortest text instead.
    if (!std::isfinite(value) || !hasDigitPlace(fmt))
        return shortestNumber(value, ptBR());
    // At 15 significant digits the double nearest 2.675 becomes exactly 2.675, which then rounds
    // half away from zero to 2,68.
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
